/*
 * Tests the two stages an update feed goes through. UpdateFeed::decode checks the JSON's shape and
 * types and throws a DecodeError naming the key at fault, and AppUpdate::problem then judges the
 * decoded values, giving nothing when they are acceptable. The tests start from one sound feed and
 * change single keys in it, so that a failure points to the key that was changed.
 */
#include "PelloroCore/AppUpdate.h"
#include "PelloroCore/UpdateFeed.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pelloro;
using nlohmann::json;

namespace {

// A SHA-256 digest is 32 bytes, so 64 hexadecimal digits, and 'a' is one of them.
const std::string digest(64, 'a');

// Returns a new object at each call, so a test can break its copy without touching the others. The
// addresses are built on AppUpdate::host because AppUpdate::problem refuses a download from
// elsewhere. nlohmann makes an object of these nested lists because each inner one is a pair that
// starts with a string.
json soundFeed() {
    std::string base = "https://" + std::string(AppUpdate::host);
    return {{"version", "1.4"},
            {"build", 57},
            {"minimumSystemVersion", "14.0"},
            {"zip", {{"url", base + "/mac/Pelloro-57.zip"}, {"size", 1024}, {"sha256", digest}}},
            {"dmg", {{"url", base + "/mac/Pelloro.dmg"}, {"size", 2048}, {"sha256", digest}}},
            {"notes", "unknown keys are ignored"}};
}

TEST(UpdateFeed, DecodesEveryField) {
    auto feed = UpdateFeed::decode(soundFeed().dump());
    EXPECT_EQ(feed.version, "1.4");
    EXPECT_EQ(feed.build, 57);
    EXPECT_EQ(feed.minimumSystemVersion, "14.0");
    EXPECT_EQ(feed.zip.url.buffer(), "https://" + std::string(AppUpdate::host) + "/mac/Pelloro-57.zip");
    EXPECT_EQ(feed.zip.size, 1024);
    EXPECT_EQ(feed.zip.sha256, digest);
    EXPECT_EQ(feed.dmg.size, 2048);
    EXPECT_EQ(AppUpdate::problem(feed), std::nullopt);
}

// One way to spoil a sound feed: change edits it in place, and message is the exact text the error
// must carry, with nested keys written as a path such as zip.url.
struct Broken {
    const char* name;
    std::function<void(json&)> change;
    const char* message;
};

TEST(UpdateFeed, RefusesMissingNullOrMistypedKeys) {
    // The build cases reach different checks. 57.5 has a fraction and 1e300 is whole but far too
    // large, and both are floats in JSON. 1 << 63 is 9223372036854775808, one past the largest
    // int64, and stays an unsigned integer, so it gets a message of its own.
    const Broken cases[] = {
        {"version missing", [](json& f) { f.erase("version"); }, "version: missing"},
        {"version null", [](json& f) { f["version"] = nullptr; }, "version: null"},
        {"version number", [](json& f) { f["version"] = 1.4; }, "version: not a string"},
        {"build text", [](json& f) { f["build"] = "57"; }, "build: not an integer"},
        {"build fraction", [](json& f) { f["build"] = 57.5; }, "build: not a 64-bit integer"},
        {"build huge", [](json& f) { f["build"] = 1e300; }, "build: not a 64-bit integer"},
        {"build past int64", [](json& f) { f["build"] = std::uint64_t(1) << 63; },
         "build: integer out of range"},
        {"minimum missing", [](json& f) { f.erase("minimumSystemVersion"); },
         "minimumSystemVersion: missing"},
        {"zip not object", [](json& f) { f["zip"] = "x"; }, "zip: not an object"},
        {"dmg missing", [](json& f) { f.erase("dmg"); }, "dmg: missing"},
        {"zip url missing", [](json& f) { f["zip"].erase("url"); }, "zip.url: missing"},
        {"zip url not address", [](json& f) { f["zip"]["url"] = "https://bad host/"; },
         "zip.url: not an address"},
        {"zip url empty", [](json& f) { f["zip"]["url"] = ""; }, "zip.url: not an address"},
        {"dmg size null", [](json& f) { f["dmg"]["size"] = nullptr; }, "dmg.size: null"},
        {"dmg sha256 number", [](json& f) { f["dmg"]["sha256"] = 5; }, "dmg.sha256: not a string"},
    };
    for (const auto& c : cases) {
        auto feed = soundFeed();
        c.change(feed);
        // EXPECT_THROW would check only the type, so the error is caught by hand to compare its
        // text. A decode that returns normally has to be reported here, or the case would pass
        // unnoticed.
        try {
            UpdateFeed::decode(feed.dump());
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const UpdateFeed::DecodeError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
    // These are either not complete JSON or JSON whose top level is not an object, so there is no
    // key to name and only the error's type is checked.
    for (const char* text : {"", "[]", "null", "{\"version\":", "\"feed\""})
        EXPECT_THROW(UpdateFeed::decode(text), UpdateFeed::DecodeError) << text;
}

TEST(UpdateFeed, IntegralFloatsAndRelativeAddressesDecode) {
    auto json = soundFeed();
    // This is written out as 58.0 and so read back as a float; it is accepted because it has no
    // fraction.
    json["build"] = 58.0;
    json["dmg"]["url"] = "/mac/Pelloro.dmg";
    auto feed = UpdateFeed::decode(json.dump());
    EXPECT_EQ(feed.build, 58);
    // It decodes, as any address does, and is then refused for not being on the download host.
    EXPECT_EQ(AppUpdate::problem(feed), "dmg isn't on " + std::string(AppUpdate::host));
}

} // namespace
