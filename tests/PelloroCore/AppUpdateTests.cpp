/*
 * Checks the rules that stand between a published feed and an installed update: its addresses,
 * digests and sizes, the comparison of builds and system versions, when to look, when to install
 * unasked, and the limits on time and space. The feed tests start from one that passes, change
 * parts of it and compare the exact message, which also shows which check came first. Clock times,
 * system versions and idle times are passed in, so no test has to wait. Only the digest tests
 * touch the disk, in a temporary folder of their own.
 */
#include "PelloroCore/AppUpdate.h"

#include <boost/url/parse.hpp>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>

using namespace pelloro;
using namespace std::chrono;

namespace {

const std::string host(AppUpdate::host);

// The default digest has the right form, 64 hex digits for the 32 bytes of a SHA-256, but belongs
// to no real archive. The feed checks look only at its form.
UpdateFeed::File file(std::string url, std::int64_t size = 1024, std::string sha = std::string(64, 'a')) {
    return {boost::urls::url(url), size, std::move(sha)};
}

// Builds a new feed on each call, so a test may change its copy freely. Build 57 is the number the
// verdict rows are measured against.
UpdateFeed sound() {
    return {"1.4", 57, "14.0", file("https://" + host + "/mac/Pelloro-57.zip"),
            file("https://" + host + "/mac/Pelloro.dmg")};
}

TEST(AppUpdate, ConstantsFollowTheBuildSettings) {
    EXPECT_EQ(AppUpdate::feedURL().buffer(), "https://" + host + "/mac/latest.json");
    EXPECT_EQ(AppUpdate::downloadURL().buffer(), "https://" + host + "/mac/Pelloro.dmg");
    EXPECT_EQ(AppUpdate::bundleID, "com.pelloro.mac");
    EXPECT_EQ(AppUpdate::team, product::team);
    EXPECT_EQ(AppUpdate::rawValue(AppUpdate::Reason::launch), "launch");
    EXPECT_EQ(AppUpdate::rawValue(AppUpdate::Reason::timer), "timer");
    EXPECT_EQ(AppUpdate::rawValue(AppUpdate::Reason::wake), "wake");
    EXPECT_EQ(AppUpdate::rawValue(AppUpdate::Reason::asked), "asked");
}

// `change` spoils a passing feed in place; `problem` is the exact message expected, or nullopt if
// the feed still passes.
struct ProblemCase {
    const char* name;
    std::function<void(UpdateFeed&)> change;
    std::optional<std::string> problem;
};

// The order is fixed: the whole zip, then the whole dmg, then version and build. Within a file it
// is address, digest, size.
TEST(AppUpdate, ProblemNamesTheFirstFault) {
    const std::string notOn = " isn't on " + host;
    // The host must match in full and the scheme in lower case, while digests may use upper case.
    // Sizes run from 1 to 314572800 bytes, which is 300 MiB, both ends included.
    const ProblemCase cases[] = {
        {"sound", [](UpdateFeed&) {}, std::nullopt},
        {"http zip", [](UpdateFeed& f) { f.zip.url.set_scheme("http"); }, "zip" + notOn},
        {"upper-case scheme", [](UpdateFeed& f) { f.zip.url.set_scheme("HTTPS"); }, "zip" + notOn},
        {"other host", [](UpdateFeed& f) { f.zip.url.set_encoded_host("evil.example"); }, "zip" + notOn},
        {"host as suffix", [](UpdateFeed& f) { f.zip.url.set_encoded_host(host + ".evil.example"); },
         "zip" + notOn},
        {"no host", [](UpdateFeed& f) { f.zip.url = boost::urls::url("https:///mac/x.zip"); }, "zip" + notOn},
        {"no scheme", [](UpdateFeed& f) { f.zip.url = boost::urls::url("//" + host + "/x.zip"); },
         "zip" + notOn},
        {"host checked before digest and size",
         [](UpdateFeed& f) {
             // All three checks on the zip would fail here; the message shows that the address is
             // looked at first.
             f.zip.url.set_scheme("http");
             f.zip.sha256 = "";
             f.zip.size = 0;
         },
         "zip" + notOn},
        {"user info is no host",
         [](UpdateFeed& f) { f.zip.url = boost::urls::url("https://u@" + host + "/x.zip"); }, std::nullopt},
        {"another port",
         [](UpdateFeed& f) { f.zip.url = boost::urls::url("https://" + host + ":8443/x.zip"); },
         "zip" + notOn},
        {"63 digits", [](UpdateFeed& f) { f.zip.sha256.pop_back(); }, "zip has no SHA-256"},
        {"65 digits", [](UpdateFeed& f) { f.zip.sha256 += "a"; }, "zip has no SHA-256"},
        {"a g", [](UpdateFeed& f) { f.zip.sha256[10] = 'g'; }, "zip has no SHA-256"},
        {"upper case passes", [](UpdateFeed& f) { f.zip.sha256 = std::string(64, 'F'); }, std::nullopt},
        {"digest before size",
         [](UpdateFeed& f) {
             // Both the digest and the size are wrong, and the digest is named.
             f.zip.sha256 = "";
             f.zip.size = 0;
         },
         "zip has no SHA-256"},
        {"size 0", [](UpdateFeed& f) { f.zip.size = 0; }, "zip size 0"},
        {"negative size", [](UpdateFeed& f) { f.zip.size = -5; }, "zip size -5"},
        {"size 1", [](UpdateFeed& f) { f.zip.size = 1; }, std::nullopt},
        {"max size", [](UpdateFeed& f) { f.zip.size = 314572800; }, std::nullopt},
        {"a byte more", [](UpdateFeed& f) { f.zip.size = 314572801; }, "zip size 314572801"},
        {"lowest size", [](UpdateFeed& f) { f.zip.size = std::numeric_limits<std::int64_t>::min(); },
         "zip size -9223372036854775808"},
        {"dmg only after zip",
         [](UpdateFeed& f) {
             // Each file has something wrong. The zip's size is named although the dmg's problem
             // is one that is checked earlier within a file.
             f.zip.size = 0;
             f.dmg.sha256 = "";
         },
         "zip size 0"},
        {"dmg host", [](UpdateFeed& f) { f.dmg.url.set_encoded_host("x.example"); }, "dmg" + notOn},
        {"dmg size", [](UpdateFeed& f) { f.dmg.size = 314572801; }, "dmg size 314572801"},
        {"build 0", [](UpdateFeed& f) { f.build = 0; }, "no version"},
        {"negative build", [](UpdateFeed& f) { f.build = -1; }, "no version"},
        {"empty version", [](UpdateFeed& f) { f.version = ""; }, "no version"},
        {"files before version",
         [](UpdateFeed& f) {
             // The empty version is named only when both files pass, so the dmg's size comes
             // first.
             f.version = "";
             f.dmg.size = 0;
         },
         "dmg size 0"},
    };
    for (const auto& c : cases) {
        // A new feed for each row, so one row's change can't reach the next.
        auto feed = sound();
        c.change(feed);
        EXPECT_EQ(AppUpdate::problem(feed), c.problem) << c.name;
    }
}

TEST(AppUpdate, ADevelopmentSiteReplacesTheHost) {
    AppUpdate::Site local{"http", "127.0.0.1", 8080};
    auto feed = sound();
    feed.zip.url = boost::urls::url("http://127.0.0.1:8080/mac/x.zip");
    feed.dmg.url = boost::urls::url("http://127.0.0.1:8080/mac/x.dmg");
    EXPECT_EQ(AppUpdate::problem(feed, local), std::nullopt);
    // Without a site the release host applies, so the local addresses are refused. The next line
    // is the reverse, and its message includes the port.
    EXPECT_EQ(AppUpdate::problem(feed), "zip isn't on " + host);
    EXPECT_EQ(AppUpdate::problem(sound(), local), "zip isn't on 127.0.0.1:8080");
}

// The archive comes from the download host itself, not from another server on the same machine.
TEST(AppUpdate, TheArchiveMustUseTheSitesPort) {
    struct Case {
        AppUpdate::Site site;
        std::string zip;
        bool sound;
    };
    const AppUpdate::Site release{"https", host, std::nullopt};
    const AppUpdate::Site local{"http", "127.0.0.1", 8081};
    // A missing or empty port means the scheme's default, 443 for https and 80 for http, on either
    // side of the comparison. Port 0 and 99999, which is above the highest port 65535, must not
    // pass as a missing port.
    const Case cases[] = {
        {release, "https://" + host + "/mac/x.zip", true},
        {release, "https://" + host + ":443/mac/x.zip", true},
        {release, "https://" + host + ":/mac/x.zip", true},
        {release, "https://" + host + ":8443/mac/x.zip", false},
        {release, "https://" + host + ":0/mac/x.zip", false},
        {release, "https://" + host + ":99999/mac/x.zip", false},
        {AppUpdate::Site{"https", host, 443}, "https://" + host + "/mac/x.zip", true},
        {local, "http://127.0.0.1:8081/mac/x.zip", true},
        {local, "http://127.0.0.1:8082/mac/x.zip", false},
        {local, "http://127.0.0.1/mac/x.zip", false},
        {AppUpdate::Site{"http", "127.0.0.1", std::nullopt}, "http://127.0.0.1:80/mac/x.zip", true},
        {AppUpdate::Site{"http", "127.0.0.1", std::nullopt}, "http://127.0.0.1:8081/mac/x.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zip);
        auto feed = sound();
        feed.zip.url = boost::urls::url(c.zip);
        // The dmg gets the same address, so a row that should pass isn't stopped by the second
        // file. A row that should fail still names the zip, which is checked first.
        feed.dmg.url = boost::urls::url(c.zip);
        const auto problem = AppUpdate::problem(feed, c.site);
        if (c.sound)
            EXPECT_EQ(problem, std::nullopt);
        else
            EXPECT_EQ(problem, "zip isn't on " + c.site.authority());
    }
}

TEST(AppUpdate, TrustedNeedsHttpsOnTheDownloadHost) {
    // The path doesn't matter, and may be absent. The scheme is compared with its case, so "HTTPS"
    // fails, and a relative address fails for want of a scheme and host.
    const std::pair<std::string, bool> cases[] = {
        {"https://" + host + "/mac/latest.json", true},
        {"https://" + host, true},
        {"http://" + host + "/mac/latest.json", false},
        {"https://other.example/", false},
        {"https://" + host + ".evil.example/", false},
        {"HTTPS://" + host + "/", false},
        {"/mac/latest.json", false},
        {"https://", false},
    };
    for (const auto& [url, trusted] : cases)
        EXPECT_EQ(AppUpdate::trusted(boost::urls::parse_uri_reference(url).value()), trusted) << url;
}

// `build` and `os` describe the running copy and its system; `minimum` is the text the feed asks
// for.
struct VerdictCase {
    std::int64_t build;
    Version os;
    const char* minimum;
    AppUpdate::Verdict verdict;
};

TEST(AppUpdate, VerdictComparesBuildThenSystem) {
    using V = AppUpdate::Verdict;
    // The feed offers 57, so builds 57 and 58 are up to date whatever the minimum says. In a
    // minimum, empty parts are skipped, so "14..2" asks for 14.2, and a fourth part is ignored. A
    // part that isn't all digits adds nothing: "14.6beta" asks for 14, which 14.5 meets and 13.9
    // doesn't. A number too big for 64 bits asks for nothing.
    const VerdictCase cases[] = {
        {57, {10, 0, 0}, "99", V::upToDate()},
        {58, {14, 5, 0}, "14.6", V::upToDate()},
        {56, {14, 5, 0}, "14.6", V::needsNewerSystem("14.6")},
        {56, {14, 5, 0}, "14.5", V::newer()},
        {56, {14, 5, 0}, "14", V::newer()},
        {56, {14, 5, 0}, "15", V::needsNewerSystem("15")},
        {56, {15, 0, 0}, "14.9.9", V::newer()},
        {56, {14, 1, 9}, "14..2", V::needsNewerSystem("14..2")},
        {56, {14, 2, 0}, "14..2", V::newer()},
        {56, {0, 0, 0}, "Sonoma", V::newer()},
        {56, {14, 5, 0}, "", V::newer()},
        {56, {14, 5, 0}, "...", V::newer()},
        {56, {14, 5, 0}, "14.5.1.9", V::needsNewerSystem("14.5.1.9")},
        {56, {14, 5, 1}, "14.5.1.9", V::newer()},
        {56, {14, 5, 0}, "+14.6", V::newer()},
        {56, {14, 5, 0}, "14.-1", V::newer()},
        {56, {14, 5, 0}, "14.6a", V::newer()},
        {56, {14, 5, 0}, "14.6beta", V::newer()},
        {56, {13, 9, 0}, "14.6beta", V::needsNewerSystem("14.6beta")},
        {56, {14, 5, 0}, "14.5.1b2", V::newer()},
        {56, {6, 8, 0}, "6.9-rc1", V::newer()},
        {56, {5, 9, 0}, "6.9-rc1", V::needsNewerSystem("6.9-rc1")},
        {56, {14, 5, 0}, "99999999999999999999", V::newer()},
        {56,
         {std::numeric_limits<std::int64_t>::max(), 0, 0},
         "9223372036854775807.1",
         V::needsNewerSystem("9223372036854775807.1")},
        {std::numeric_limits<std::int64_t>::min(), {14, 5, 0}, "14", V::newer()},
    };
    for (const auto& c : cases) {
        auto feed = sound();
        // Only the minimum changes. A refusal carries this text back as written, even when parts
        // of it were ignored.
        feed.minimumSystemVersion = c.minimum;
        EXPECT_EQ(AppUpdate::verdict(feed, c.build, c.os), c.verdict) << c.build << " " << c.minimum;
    }
}

TEST(AppUpdate, ShouldCheckWaitsOnlyOnTimerAndWake) {
    using R = AppUpdate::Reason;
    Date last = Date{sys_days{year{2026} / 3 / 1}};
    struct Case {
        R reason;
        std::optional<seconds> since;
        bool check;
    };
    // The timer waits 21000 s, or 5 h 50 min, since the last check, and a wake 3600 s; both limits
    // are inclusive. With no earlier check either goes ahead. A launch or a request by the user
    // never waits, not even when the last check lies in the future.
    const Case cases[] = {
        {R::timer, std::nullopt, true},   {R::wake, std::nullopt, true},    {R::launch, seconds(0), true},
        {R::asked, seconds(1), true},     {R::launch, seconds(-60), true},  {R::timer, seconds(20999), false},
        {R::timer, seconds(21000), true}, {R::timer, seconds(-5), false},   {R::wake, seconds(3599), false},
        {R::wake, seconds(3600), true},   {R::wake, seconds(-3600), false},
    };
    for (const auto& c : cases) {
        // An empty `since` means there was no check yet. The printed -1 marks such a row when it
        // fails.
        auto lastChecked = c.since ? std::optional<Date>(last) : std::nullopt;
        auto now = last + c.since.value_or(seconds(0));
        EXPECT_EQ(AppUpdate::shouldCheck(c.reason, lastChecked, now), c.check)
            << AppUpdate::rawValue(c.reason) << " " << c.since.value_or(seconds(-1)).count();
    }
    // Dates far apart neither overflow nor wrap around.
    EXPECT_TRUE(AppUpdate::shouldCheck(R::timer, Date::min(), Date::max()));
    // A last check far in the future counts as not yet due, like the rows with a negative gap.
    EXPECT_FALSE(AppUpdate::shouldCheck(R::wake, Date::max(), Date::min()));
}

TEST(AppUpdate, InstallsBySelfOnlyWhenTheUserIsAway) {
    struct Case {
        bool onScreen;
        double idle;
        std::optional<bool> busy;
        bool install;
    };
    // Needs 600 s without input, nothing on screen and a clear "not busy". An unknown busy state
    // counts as busy, and a NaN idle time never reaches the limit, while infinity does.
    const Case cases[] = {
        {false, 600, false, true},      {false, 599.9, false, false},
        {true, 36000, false, false},    {false, 36000, std::nullopt, false},
        {false, 36000, true, false},    {false, std::nan(""), false, false},
        {false, INFINITY, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdate::installBySelf(c.onScreen, c.idle, c.busy), c.install) << c.onScreen << c.idle;
}

TEST(AppUpdate, ADownloadMayTakeTenMinutesOrTheTimeItsSizeTakesAtAFloorRate) {
    using std::chrono::seconds;
    // The floor rate is 32 KiB/s. 600 * 32 * 1024 = 19660800 bytes take exactly 600 s, and one
    // byte more rounds up to 601. The largest size takes 314572800 / 32768 = 9600 s, which also
    // caps sizes beyond it; a negative size gets the shortest limit.
    EXPECT_EQ(AppUpdate::downloadTimeLimit(1), seconds(600));
    EXPECT_EQ(AppUpdate::downloadTimeLimit(600 * 32 * 1024), seconds(600));
    EXPECT_EQ(AppUpdate::downloadTimeLimit(600 * 32 * 1024 + 1), seconds(601));
    EXPECT_EQ(AppUpdate::downloadTimeLimit(AppUpdate::maxSize), seconds(9600));
    EXPECT_EQ(AppUpdate::downloadTimeLimit(std::numeric_limits<std::int64_t>::max()), seconds(9600));
    EXPECT_EQ(AppUpdate::downloadTimeLimit(-1), seconds(600));
}

TEST(AppUpdate, AnArchiveUnpacksToEightTimesItsSizeAnd16MiBMore) {
    // 8 * 1000 + 16777216 = 16785216 bytes.
    EXPECT_EQ(AppUpdate::largestUnpacked(1000), 8000u + (16u << 20));
    // The `u` suffixes matter: 8 * 314572800 = 2516582400 is too big for a signed 32-bit int but
    // fits an unsigned one.
    EXPECT_EQ(AppUpdate::largestUnpacked(AppUpdate::maxSize), 8u * 314572800u + (16u << 20));
    // The size is held between 0 and the largest allowed before it is multiplied, so the greatest
    // 64-bit value can't overflow.
    EXPECT_EQ(AppUpdate::largestUnpacked(std::numeric_limits<std::int64_t>::max()),
              AppUpdate::largestUnpacked(AppUpdate::maxSize));
    EXPECT_EQ(AppUpdate::largestUnpacked(-1), 16u << 20);
}

TEST(AppUpdate, VersionTextShowsTheBuild) {
    EXPECT_EQ(AppUpdate::versionText("2.1", 42), "2.1 (42)");
    // The parts are joined unchecked, so an empty version leaves the leading space.
    EXPECT_EQ(AppUpdate::versionText("", -3), " (-3)");
}

// Gives each digest test a folder of its own and removes it afterwards, along with whatever the
// test wrote.
class Sha256File : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time from sharing a folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("pelloro-sha-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto path = folder_ / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before its path is returned. A file of the same name is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Hashes all the bytes in a single call, as the reference for a result that was put together
    // piece by piece.
    static std::string oneShot(const std::string& bytes) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        std::string hex;
        // Two hex digits and the terminating zero that snprintf writes.
        char pair[3];
        for (unsigned i = 0; i < length; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            hex += pair;
        }
        return hex;
    }

    std::filesystem::path folder_;
};

TEST_F(Sha256File, KnownDigests) {
    // These digests are written out, so they also hold the output to lower-case hex without
    // relying on `oneShot`.
    EXPECT_EQ(AppUpdate::sha256(write("empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(AppUpdate::sha256(write("abc", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Sizes around the read chunks: a fault in the loop would drop or repeat a piece.
TEST_F(Sha256File, MatchesAOneShotDigestAcrossChunkBoundaries) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Below, at and one byte past 256 KiB, then an exact multiple of it, then a size that ends in
    // a 5-byte remainder.
    for (std::size_t size :
         {std::size_t(1), std::size_t(255 * 1024 + 17), std::size_t(256 * 1024), std::size_t(256 * 1024 + 1),
          std::size_t(1024 * 1024), std::size_t(3 * 1024 * 1024 + 5)}) {
        std::string bytes(size, '\0');
        for (auto& byte : bytes)
            byte = char(random());
        EXPECT_EQ(AppUpdate::sha256(write("data", bytes)), oneShot(bytes)) << size;
    }
}

TEST_F(Sha256File, ThrowsTheFileSystemError) {
    try {
        AppUpdate::sha256(folder_ / "missing.zip");
        // Reached only if nothing was thrown. An exception of another type isn't caught here and
        // fails the test as well.
        ADD_FAILURE() << "hashed a missing file";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    try {
        // On POSIX systems a folder can be opened for reading and fails only when read, so this
        // covers an error from the read, where the missing file covers the open.
        AppUpdate::sha256(folder_);
        ADD_FAILURE() << "hashed a folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
}

TEST(AppUpdateEnabled, OnlyTheReleasedIdentifierUpdatesItself) {
    // The identifier must match in full and in case. A suffix, an empty string and no identifier
    // at all each turn updating off.
    EXPECT_TRUE(AppUpdate::enabled(std::string("com.pelloro.mac")));
    EXPECT_FALSE(AppUpdate::enabled(std::string("com.pelloro.mac.dev")));
    EXPECT_FALSE(AppUpdate::enabled(std::string("COM.PELLORO.MAC")));
    EXPECT_FALSE(AppUpdate::enabled(std::string()));
    EXPECT_FALSE(AppUpdate::enabled(std::nullopt));
}

} // namespace
