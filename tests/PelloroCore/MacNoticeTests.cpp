/*
 * Decodes notices from JSON text and checks the resulting values, the errors and the names derived
 * from a sender. The mail tests start from one complete object, change single keys and send it
 * through the decoder as text, so parsing is covered along with field reading. Failures are
 * compared by kind and by the path to the key. The tests on devices and names build notices
 * directly, without any JSON.
 */
#include "PelloroCore/MacNotice.h"

#include <gtest/gtest.h>

using namespace pelloro;
using namespace std::chrono;
using nlohmann::json;

namespace {

// Adds the time parts to midnight of the given day as plain durations, so nothing checks their
// range: hour 24 would give the next day's midnight.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

// Returns a new object on each call, so a test can erase or replace keys without touching
// another's data. The braces become objects because nlohmann::json reads a list of pairs that each
// start with a string as an object; "from" is nested by the same rule.
json mailJson() {
    return {
        {"kind", "mail"},
        {"id", "m-1"},
        {"at", "2026-03-01T09:30:00.250Z"},
        {"businessId", "b-1"},
        {"threadId", "t-1"},
        {"title", "New mail"},
        {"subject", "Lunch"},
        {"preview", "Shall we meet at noon?"},
        {"from", {{"name", "Ana María"}, {"address", "ana@example.com"}}},
        {"icon", "https://cdn.example.com/ana.png"},
        {"business", "Acme"},
        {"url", "https://mail.pelloro.example/inbox/t-1"},
        {"unsubscribe", true},
        {"badge", 4},
    };
}

// ASSERT cannot be used in a function that returns a value, so a notice of another kind is
// recorded as a failure and an empty Mail returned. The caller's checks then run on that instead
// of a null pointer.
MacNotice::Mail decodeMail(const json& value) {
    auto notice = NoticeDecoding::decode<MacNotice>(value.dump());
    EXPECT_NE(notice.mail(), nullptr);
    return notice.mail() ? *notice.mail() : MacNotice::Mail{};
}

TEST(MacNotice, DecodesEveryFieldOfAMail) {
    auto mail = decodeMail(mailJson());
    EXPECT_EQ(mail.id, "m-1");
    // The .250 of the text must survive as 250 milliseconds.
    EXPECT_EQ(mail.at, utc(2026, 3, 1, 9, 30, 0, 250));
    EXPECT_EQ(mail.businessId, "b-1");
    EXPECT_EQ(mail.threadId, "t-1");
    EXPECT_EQ(mail.title, "New mail");
    EXPECT_EQ(mail.subject, "Lunch");
    EXPECT_EQ(mail.preview, "Shall we meet at noon?");
    EXPECT_EQ(mail.from, (MacNotice::Sender{"Ana María", "ana@example.com"}));
    // Has to stop the test when the icon is absent, because the next line dereferences it.
    ASSERT_TRUE(mail.icon);
    EXPECT_EQ(mail.icon->buffer(), "https://cdn.example.com/ana.png");
    EXPECT_EQ(mail.business, "Acme");
    EXPECT_EQ(mail.url.buffer(), "https://mail.pelloro.example/inbox/t-1");
    EXPECT_TRUE(mail.unsubscribe);
    EXPECT_EQ(mail.badge, 4);
}

// A null value counts as an absent key. Four of the five keys become nullopt; unsubscribe is a
// plain yes or no and falls back to false.
TEST(MacNotice, OptionalMailKeysMayBeMissingOrNull) {
    for (const char* how : {"missing", "null"}) {
        auto value = mailJson();
        for (const char* key : {"from", "icon", "business", "unsubscribe", "badge"}) {
            if (std::string(how) == "missing")
                value.erase(key);
            else
                value[key] = nullptr;
        }
        auto mail = decodeMail(value);
        EXPECT_EQ(mail.from, std::nullopt) << how;
        EXPECT_EQ(mail.icon, std::nullopt) << how;
        EXPECT_EQ(mail.business, std::nullopt) << how;
        EXPECT_FALSE(mail.unsubscribe) << how;
        EXPECT_EQ(mail.badge, std::nullopt) << how;
    }
}

// Text that is no address, a number and an object all leave the mail readable and only drop the
// icon. The mail's url is stricter: there the same kind of bad text fails the whole notice.
TEST(MacNotice, AnUnreadableIconIsNoIcon) {
    for (json icon : {json(""), json(42), json("not an address"), json({{"url", "x"}})}) {
        auto value = mailJson();
        value["icon"] = icon;
        EXPECT_EQ(decodeMail(value).icon, std::nullopt) << icon.dump();
    }
}

TEST(MacNotice, ReadsTheSameInstantWithAndWithoutFraction) {
    auto whole = mailJson(), fraction = mailJson(), offset = mailJson();
    whole["at"] = "2026-03-01T09:30:00Z";
    fraction["at"] = "2026-03-01T09:30:00.000Z";
    // 10:30 at one hour ahead of UTC is 09:30 UTC, the instant of the other two.
    offset["at"] = "2026-03-01T10:30:00+01:00";
    EXPECT_EQ(decodeMail(whole).at, utc(2026, 3, 1, 9, 30, 0));
    EXPECT_EQ(decodeMail(fraction).at, utc(2026, 3, 1, 9, 30, 0));
    EXPECT_EQ(decodeMail(offset).at, utc(2026, 3, 1, 9, 30, 0));
}

// Keys that a kind does not use, such as a title on a read notice, are skipped. A badge may be
// negative and may reach 9223372036854775807, the largest signed 64-bit value.
TEST(MacNotice, ReadAndTestNotices) {
    EXPECT_EQ(NoticeDecoding::decode<MacNotice>(R"({"kind":"read","threadId":"t-9"})"),
              (MacNotice{MacNotice::Read{"t-9", std::nullopt}}));
    EXPECT_EQ(
        NoticeDecoding::decode<MacNotice>(R"({"kind":"read","threadId":"t-9","badge":-3,"title":"ignored"})"),
        (MacNotice{MacNotice::Read{"t-9", -3}}));
    EXPECT_EQ(
        NoticeDecoding::decode<MacNotice>(R"({"kind":"read","threadId":"t","badge":9223372036854775807})")
            .read()
            ->badge,
        INT64_MAX);

    auto test = NoticeDecoding::decode<MacNotice>(
        R"({"kind":"test","title":"Pelloro","body":"Hi","url":"https://x.example/a","device":"d-1"})");
    ASSERT_NE(test.test(), nullptr);
    EXPECT_EQ(test.test()->title, "Pelloro");
    EXPECT_EQ(test.test()->body, "Hi");
    EXPECT_EQ(test.test()->url->buffer(), "https://x.example/a");
    EXPECT_EQ(test.test()->device, "d-1");

    // A test notice drops an unreadable url and still decodes, unlike a mail.
    auto bare =
        NoticeDecoding::decode<MacNotice>(R"({"kind":"test","title":"T","body":"B","url":"::bad::"})");
    EXPECT_EQ(bare, (MacNotice{MacNotice::Test{"T", "B", std::nullopt, std::nullopt}}));
}

struct Failure {
    std::string name;
    std::string text;
    DecodeError::Kind kind;
    CodingPath path;
    std::string message; // empty: not checked
};

// Every failure ends the whole notice with the first failing key's error.
TEST(MacNotice, FailsWithTheFirstFailingKey) {
    // Applies one change to the complete mail and returns its text, so the changed key is the only
    // reason the row can fail.
    auto mail = [](auto change) {
        auto value = mailJson();
        change(value);
        return value.dump();
    };
    using K = DecodeError::Kind;
    // The kinds tell the causes apart: keyNotFound for a missing key, valueNotFound for null,
    // typeMismatch for the wrong JSON type, dataCorrupted for the right type with an unusable
    // value. So badge "4" is a mismatch but 4.5 is corrupted. The 2^63 row is one above the
    // largest accepted badge. Notice kinds are case-sensitive.
    const Failure failures[] = {
        {"capital kind", R"({"kind":"Mail"})", K::dataCorrupted, {"kind"}, "unknown kind Mail"},
        {"other kind", R"({"kind":"ping","threadId":"t"})", K::dataCorrupted, {"kind"}, "unknown kind ping"},
        {"no kind", R"({"threadId":"t"})", K::keyNotFound, {"kind"}, ""},
        {"null kind", R"({"kind":null})", K::valueNotFound, {"kind"}, ""},
        {"number kind", R"({"kind":1})", K::typeMismatch, {"kind"}, ""},
        {"not an object", R"(["mail"])", K::typeMismatch, {}, ""},
        {"null document", "null", K::valueNotFound, {}, ""},
        {"not JSON", "{\"kind\":", K::dataCorrupted, {}, ""},
        {"bad UTF-8", "{\"kind\":\"read\",\"threadId\":\"\xff\"}", K::dataCorrupted, {}, ""},
        {"lone surrogate", R"({"kind":"read","threadId":"\ud800"})", K::dataCorrupted, {}, ""},
        {"date without zone",
         mail([](json& v) { v["at"] = "2026-03-01T09:30:00"; }),
         K::dataCorrupted,
         {"at"},
         "bad date 2026-03-01T09:30:00"},
        {"date as number", mail([](json& v) { v["at"] = 1772357400; }), K::typeMismatch, {"at"}, ""},
        {"no url", mail([](json& v) { v.erase("url"); }), K::keyNotFound, {"url"}, ""},
        {"unreadable url",
         mail([](json& v) { v["url"] = "inbox/t-1"; }),
         K::dataCorrupted,
         {"url"},
         "not an address inbox/t-1"},
        {"empty url", mail([](json& v) { v["url"] = ""; }), K::dataCorrupted, {"url"}, ""},
        {"id and date both bad",
         mail([](json& v) {
             // Breaks two keys at once. The expected error names id, which fixes that id is read
             // before the date.
             v.erase("id");
             v["at"] = "x";
         }),
         K::keyNotFound,
         {"id"},
         ""},
        {"sender without address",
         mail([](json& v) {
             // The name stays and the address is gone, so the path must have two parts, the outer
             // key first.
             v["from"] = {{"name", "Ana"}};
         }),
         K::keyNotFound,
         {"from", "address"},
         ""},
        {"sender as text", mail([](json& v) { v["from"] = "Ana"; }), K::typeMismatch, {"from"}, ""},
        {"unsubscribe as text",
         mail([](json& v) { v["unsubscribe"] = "yes"; }),
         K::typeMismatch,
         {"unsubscribe"},
         ""},
        {"badge as text", mail([](json& v) { v["badge"] = "4"; }), K::typeMismatch, {"badge"}, ""},
        {"badge fraction", mail([](json& v) { v["badge"] = 4.5; }), K::dataCorrupted, {"badge"}, ""},
        {"badge 2^63",
         R"({"kind":"read","threadId":"t","badge":9223372036854775808})",
         K::dataCorrupted,
         {"badge"},
         "number 9223372036854775808 does not fit in a 64-bit integer"},
        {"badge beyond 64 bits",
         R"({"kind":"read","threadId":"t","badge":1e300})",
         K::dataCorrupted,
         {"badge"},
         ""},
        {"read without thread", R"({"kind":"read","badge":1})", K::keyNotFound, {"threadId"}, ""},
        {"test without body", R"({"kind":"test","title":"T"})", K::keyNotFound, {"body"}, ""},
        {"test device as number",
         R"({"kind":"test","title":"T","body":"B","device":7})",
         K::typeMismatch,
         {"device"},
         ""},
    };
    for (const auto& failure : failures) {
        try {
            NoticeDecoding::decode<MacNotice>(failure.text);
            // Adds a failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << failure.name << ": decoded";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), failure.kind) << failure.name << ": " << error.what();
            EXPECT_EQ(error.codingPath(), failure.path) << failure.name << ": " << error.what();
            if (!failure.message.empty()) {
                EXPECT_EQ(error.what(), failure.message) << failure.name;
            }
        }
    }
}

TEST(MacNotice, NestedNoticeErrorsCarryTheWholePath) {
    auto answer = json::parse(R"({"notices":[{"kind":"read","threadId":"t"},{"kind":"mail","id":"m"}]})");
    try {
        // The caller passes the path that leads to this value, and the decoder appends the failing
        // key. The second notice has an id but no date, so the text becomes "notices.1.at".
        MacNotice::decode(answer["notices"][1], {"notices", "1"});
        FAIL() << "decoded";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.pathText(), "notices.1.at");
    }
}

// Only a test notice that names a device is limited to it. The match is exact, so "D-1" is not
// "d-1", and a device without an id does not get the notice either. Mail, read and unnamed test
// notices are for everyone.
TEST(MacNotice, TestNoticeIsForTheDeviceItNames) {
    MacNotice named{MacNotice::Test{"T", "B", std::nullopt, "d-1"}};
    MacNotice anyone{MacNotice::Test{"T", "B", std::nullopt, std::nullopt}};
    MacNotice mail{MacNotice::Mail{}};
    MacNotice read{MacNotice::Read{"t", std::nullopt}};
    const std::optional<std::string> ids[] = {"d-1", "d-2", "D-1", "", std::nullopt};
    // Pairs with ids by position, so both arrays must be changed together.
    const bool forNamed[] = {true, false, false, false, false};
    for (size_t i = 0; i < std::size(ids); ++i) {
        auto label = ids[i].value_or("(none)");
        EXPECT_EQ(named.isFor(ids[i]), forNamed[i]) << label;
        EXPECT_TRUE(anyone.isFor(ids[i])) << label;
        EXPECT_TRUE(mail.isFor(ids[i])) << label;
        EXPECT_TRUE(read.isFor(ids[i])) << label;
    }
}

// The inputs from and title come first, then the three expected results.
struct Names {
    std::optional<MacNotice::Sender> from;
    std::string title;
    std::optional<std::string> firstName;
    std::string senderName;
    std::string initials;
};

TEST(MacNotice, DerivesTheSenderNames) {
    using S = MacNotice::Sender;
    const Names cases[] = {
        {S{"  Ana   María \t", "ana@example.com"}, "T", "Ana", "Ana   María", "AM"},
        {S{"Ana", "a@x"}, "T", "Ana", "Ana", "A"},
        {S{"ana maría lópez", "a@x"}, "T", "ana", "ana maría lópez", "AM"},
        {S{" \t ", "jo.doe@example.com"}, "T", std::nullopt, "jo.doe@example.com", "JD"},
        {S{"", ""}, "Title", std::nullopt, "", "?"},
        {S{"", "  padded@x "}, "T", std::nullopt, "  padded@x ", "PX"},
        {std::nullopt, "Weekly report", std::nullopt, "Weekly report", "WR"},
        {std::nullopt, "", std::nullopt, "", "?"},
        {std::nullopt, "..@@__", std::nullopt, "..@@__", "?"},
        // Line breaks are not white space to trim, and a no-break space is.
        {S{"\nAna", "a@x"}, "T", "\nAna", "\nAna", "\n"},
        {S{"\u00a0Zoë\u2003", "a@x"}, "T", "Zoë", "Zoë", "Z"},
        // Full upper-case mapping: one letter may become two.
        {S{"ßen öl", "a@x"}, "T", "ßen", "ßen öl", "SSÖ"},
        // The first user-perceived character, with its combining mark and as one emoji.
        {S{"e\u0301mile 👩‍👩‍👧 fam", "a@x"}, "T", "e\u0301mile",
         "e\u0301mile 👩‍👩‍👧 fam", "E\u0301👩‍👩‍👧"},
        // A space carrying a combining mark is a character of its own, not a break.
        {S{"ab \u0301cd", "a@x"}, "T", "ab \u0301cd", "ab \u0301cd", "A"},
        {S{"Li_Wei", "a@x"}, "T", "Li_Wei", "Li_Wei", "LW"},
    };
    for (const auto& c : cases) {
        MacNotice::Mail mail;
        mail.from = c.from;
        mail.title = c.title;
        // Joins the inputs into a label, since several rows share the same title or address.
        auto label = c.from ? c.from->name + "|" + c.from->address : "(no sender) " + c.title;
        EXPECT_EQ(mail.firstName(), c.firstName) << label;
        EXPECT_EQ(mail.senderName(), c.senderName) << label;
        EXPECT_EQ(mail.initials(), c.initials) << label;
    }
}

// Each of the two bytes that are not UTF-8 turns into one U+FFFD, so the first name has two. The
// initials take one of them for the first word and add the B of "bad".
TEST(MacNotice, DerivedNamesSurviveBrokenText) {
    MacNotice::Mail mail;
    mail.from = MacNotice::Sender{"\xff\xfe bad", "x"};
    EXPECT_EQ(mail.firstName(), "\uFFFD\uFFFD");
    EXPECT_EQ(mail.initials(), "\uFFFDB");
}

} // namespace
