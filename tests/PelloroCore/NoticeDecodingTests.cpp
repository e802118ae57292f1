/*
 * Checks how JSON text becomes typed values, and which DecodeError comes out when it cannot. Whole
 * documents go through NoticeDecoding::decode into a record, which pulls its members from a
 * JsonObjectReader; single values go through parse, integer, string and readAddress. Failures are
 * judged by kind, and in places by the coding path that grows as readers descend into nested
 * objects. readAddress differs: it reports a bad address by an empty result instead of throwing.
 */
#include "PelloroCore/NoticeDecoding.h"

#include <gtest/gtest.h>

using namespace pelloro;
using nlohmann::json;

namespace {

// An answer record of the same shape as the live ticket, read the way every answer is read.
struct Ticket {
    boost::urls::url url;
    std::string channel;
    Date expiresAt;

    // The reader for "live" extends the path it was given, so an error in a member is reported as
    // live.expiresAt and not just expiresAt.
    static Ticket decode(const json& value, const CodingPath& path) {
        JsonObjectReader answer(value, path);
        auto live = answer.object("live");
        return {live.address("url"), live.string("channel"), live.date("expiresAt")};
    }
};

TEST(NoticeDecoding, AnswerRecordsShareTheDateRule) {
    // This text also has a member "x" that the record never asks for, so the case fails if unknown
    // members become an error.
    auto withFraction = NoticeDecoding::decode<Ticket>(
        R"({"live":{"url":"wss://live.example/ws","channel":"c","expiresAt":"2026-03-01T09:30:00.000Z","x":1}})");
    auto without = NoticeDecoding::decode<Ticket>(
        R"({"live":{"url":"wss://live.example/ws","channel":"c","expiresAt":"2026-03-01T09:30:00Z"}})");
    EXPECT_EQ(withFraction.expiresAt, without.expiresAt);
    EXPECT_EQ(withFraction.url.buffer(), "wss://live.example/ws");

    try {
        NoticeDecoding::decode<Ticket>(R"({"live":{"url":"wss://l/","channel":"c","expiresAt":"Monday"}})");
        // FAIL leaves the test, so a decode that wrongly succeeds ends here.
        FAIL() << "decoded";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.kind(), DecodeError::Kind::dataCorrupted);
        EXPECT_EQ(error.codingPath(), (CodingPath{"live", "expiresAt"}));
        EXPECT_EQ(error.description(), "bad date Monday");
        EXPECT_EQ(error.pathText(), "live.expiresAt");
    }
}

struct IntegerCase {
    const char* text;
    std::optional<std::int64_t> value; // none: fails
};

// Whole numbers written as integers may use the full 64-bit range, but those written with a
// fraction or exponent pass through a double and are accepted up to 2^53 in size. So
// 9007199254740992.0 is read, while 9007199254740994.0 is refused although a double holds it
// exactly, and -9.223372036854775808e18 is refused although the same value in plain digits is
// read.
TEST(NoticeDecoding, IntegersMustFitSixtyFourBits) {
    const IntegerCase cases[] = {
        {"0", 0},
        {"-0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"3.0", 3},
        {"1e3", 1000},
        {"9007199254740992.0", 9007199254740992},
        {"-9007199254740992.0", -9007199254740992},
        {"9007199254740994.0", std::nullopt},
        {"-9.223372036854775808e18", std::nullopt},
        {"3.5", std::nullopt},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            // Both calls stay inside the try because either may refuse the text. A value returned
            // for a case marked as failing also fails here, since a number never equals an empty
            // optional.
            EXPECT_EQ(NoticeDecoding::integer(NoticeDecoding::parse(c.text), {"badge"}), c.value) << c.text;
        } catch (const DecodeError& error) {
            EXPECT_EQ(c.value, std::nullopt) << c.text << ": " << error.what();
            EXPECT_EQ(error.kind(), DecodeError::Kind::dataCorrupted) << c.text;
        }
    }
}

TEST(NoticeDecoding, TellsMissingNullAndMistypedApart) {
    auto document = json::parse(R"({"a":null,"b":"x","c":[1,"y"]})");
    JsonObjectReader object(document, {"top"});
    EXPECT_FALSE(object.has("a"));
    EXPECT_TRUE(object.has("b"));
    EXPECT_EQ(object.optionalString("a"), std::nullopt);
    EXPECT_EQ(object.optionalString("missing"), std::nullopt);
    EXPECT_EQ(object.array("c").size(), 2u);

    // Runs one read and returns the kind of the error it throws. ADD_FAILURE is used because FAIL
    // returns nothing and would not compile in a lambda that returns a kind.
    auto kindOf = [&](auto read) {
        try {
            read();
        } catch (const DecodeError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "read";
        return DecodeError::Kind::dataCorrupted;
    };
    EXPECT_EQ(kindOf([&] { object.string("missing"); }), DecodeError::Kind::keyNotFound);
    // The same null member that optionalString turns into an empty result is an error for string,
    // and of another kind than a missing key.
    EXPECT_EQ(kindOf([&] { object.string("a"); }), DecodeError::Kind::valueNotFound);
    EXPECT_EQ(kindOf([&] { object.integer("b"); }), DecodeError::Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { object.optionalBoolean("b"); }), DecodeError::Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { object.array("b"); }), DecodeError::Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { object.object("c"); }), DecodeError::Kind::typeMismatch);
    EXPECT_EQ(kindOf([&] { NoticeDecoding::string(object.array("c")[0], object.pathTo("c")); }),
              DecodeError::Kind::typeMismatch);
}

TEST(NoticeDecoding, AddressesAreAbsolute) {
    for (const char* good : {"https://mail.example/inbox/1", "mailto:a@b.example", "wss://h:8443/p?q=1#f"})
        EXPECT_TRUE(NoticeDecoding::readAddress(good)) << good;
    for (const char* bad : {"", "inbox/1", "/inbox", "https://exa mple/", "http://[::1", "://x"})
        EXPECT_FALSE(NoticeDecoding::readAddress(bad)) << bad;
}

TEST(NoticeDecoding, MalformedJsonIsAnErrorNotACrash) {
    // The last text is given its length of 3 because a plain C string would end at the embedded
    // zero byte.
    const std::string texts[] = {
        "", "{", "[1,]", "{\"a\":1}x", std::string(100000, '['), std::string("\"\0\"", 3)};
    for (const auto& text : texts) {
        try {
            NoticeDecoding::parse(text);
            ADD_FAILURE() << "parsed " << text.substr(0, 20);
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), DecodeError::Kind::dataCorrupted);
            // Text that does not parse has no members yet, so there is no path to name.
            EXPECT_TRUE(error.codingPath().empty());
        }
    }
}

} // namespace
