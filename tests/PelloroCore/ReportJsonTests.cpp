/*
 * Checks the JSON in which reports are stored and sent. encode and toJson write a record as text
 * or as a json value, and decode and fromJson read it back or throw ReportJson::Error naming the
 * place of the bad value. The tests start with the written form, go on to round trips, then to
 * numbers and bytes that JSON cannot hold, and end with input that must be refused or tolerated.
 * Events are built at fixed times, so the expected text can be written out literally.
 */
#include "PelloroCore/ReportJson.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace pelloro;
using nlohmann::json;

namespace {

// A UTC time on one fixed day, in whole seconds. The writer drops fractions, so an event with a
// finer time would not read back equal.
Date at(int h, int m, int s) {
    using namespace std::chrono;
    return Date{sys_days{year{2026} / 3 / 1}} + hours{h} + minutes{m} + seconds{s};
}

ReportEvent step(std::string name, ReportProps props = {}) {
    return {ReportEvent::Level::step, std::move(name), at(9, 30, 0), std::move(props), std::nullopt};
}

TEST(ReportJson, WritesEachRecordInItsForm) {
    ReportEvent opened = step("opened", {{"source", "shortcut"}, {"ms", 42}, {"pinned", true}});
    // Both sides are parsed before comparing, so key order and spacing don't count, and nlohmann's
    // json treats 42 and 42.0 as equal.
    EXPECT_EQ(json::parse(ReportJson::encode(opened)), json::parse(R"({
        "level": "step", "name": "opened", "at": "2026-03-01T09:30:00Z",
        "props": {"source": "shortcut", "ms": 42.0, "pinned": true}})"));

    // An event without properties still writes an empty props object. The reader needs it, since
    // an event lacking the key is refused.
    ReportEvent failed{ReportEvent::Level::error,
                       "update refused",
                       at(10, 0, 5),
                       {},
                       ReportError{"NSURLErrorDomain", -1009, "offline", "NSPOSIXErrorDomain 50: down"}};
    EXPECT_EQ(json::parse(ReportJson::encode(failed)), json::parse(R"({
        "level": "error", "name": "update refused", "at": "2026-03-01T10:00:05Z", "props": {},
        "error": {"domain": "NSURLErrorDomain", "code": -1009, "message": "offline",
                  "underlying": "NSPOSIXErrorDomain 50: down"}})"));

    ReportQueue queue;
    queue.events = {opened};
    queue.dropped = 7;
    // Comparing whole objects also proves that the queue writes no key besides these two.
    EXPECT_EQ(json::parse(ReportJson::encode(queue)),
              (json{{"events", json::array({ReportJson::toJson(opened)})}, {"dropped", 7}}));

    ReportBody body{{"1.4", "57", "14.5.0"}, "install-1", 3, {opened}};
    EXPECT_EQ(json::parse(ReportJson::encode(body)), json::parse(R"({
        "app": {"version": "1.4", "build": "57", "os": "14.5.0"}, "install": "install-1",
        "dropped": 3, "events": [)" + ReportJson::encode(opened) +
                                                                 "]}"));
}

TEST(ReportJson, LeavesOutWhatIsAbsent) {
    // An absent optional drops its key instead of writing null, though the reader takes either
    // form.
    auto plain = ReportJson::toJson(step("launched"));
    EXPECT_FALSE(plain.contains("error"));
    auto error = ReportJson::toJson(ReportError{"d", 1, "m", std::nullopt});
    EXPECT_FALSE(error.contains("underlying"));
}

TEST(ReportJson, WritesTimesInWholeSeconds) {
    auto event = step("x");
    // 09:30:00.999 must be written as 09:30:00: the fraction is cut off, not rounded up to the
    // next second.
    event.at += std::chrono::milliseconds(999);
    EXPECT_EQ(ReportJson::toJson(event)["at"], "2026-03-01T09:30:00Z");
}

TEST(ReportJson, EveryRecordReadsBackEqual) {
    ReportEvent warned{ReportEvent::Level::warn,
                       "hot key taken",
                       at(9, 0, 0),
                       {{"key", "⌘⇧Space"}, {"n", -0.5}},
                       ReportError{"pelloro", 2, "taken", std::nullopt}};
    ReportQueue queue;
    queue.events = {step("launched"), warned};
    // The largest 64-bit count shows that the number stays an integer all the way. A double would
    // round it up to 2^63, which is out of range.
    queue.dropped = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(ReportJson::decode<ReportQueue>(ReportJson::encode(queue)), queue);
    EXPECT_EQ(ReportJson::decode<ReportEvent>(ReportJson::encode(warned)), warned);
    EXPECT_EQ(ReportJson::decode<ReportError>(ReportJson::encode(*warned.error)), *warned.error);
    AppFacts app{"1.4", "57", "14.5.0"};
    EXPECT_EQ(ReportJson::decode<AppFacts>(ReportJson::encode(app)), app);
    ReportBody body{app, "id", 2, queue.events};
    EXPECT_EQ(ReportJson::decode<ReportBody>(ReportJson::encode(body)), body);
}

struct BareValue {
    const char* json;
    ReportValue value;
};

TEST(ReportJson, BareValuesReadBooleanThenNumberThenString) {
    // The JSON type alone picks the case, so the quoted "3" and "true" stay strings.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, so it is read
    // as a double, which represents this power of two exactly.
    const BareValue cases[] = {
        {"true", true},  {"false", false},
        {"3", 3.0},      {"-2.5", -2.5},
        {"\"3\"", "3"},  {"\"true\"", "true"},
        {"1e3", 1000.0}, {"18446744073709551616", 18446744073709551616.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportJson::fromJson<ReportValue>(json::parse(c.json)), c.value) << c.json;
    // None of these has a case in ReportValue; an array is refused even when its only element
    // would be readable.
    for (const char* bad : {"null", "[]", "{}", "[true]"})
        EXPECT_THROW(ReportJson::fromJson<ReportValue>(json::parse(bad)), ReportJson::Error) << bad;
}

// A number with no JSON form must not turn into null, or the whole stored queue stops reading.
TEST(ReportJson, NonFiniteNumbersStayReadable) {
    const std::pair<double, const char*> cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (auto [number, text] : cases) {
        ReportQueue queue;
        queue.add(step("odd", {{"ratio", number}, {"ok", 1}}));
        auto back = ReportJson::decode<ReportQueue>(ReportJson::encode(queue));
        ASSERT_EQ(back.events.size(), 1u) << text;
        // The number returns as a string with its name, so the round trip keeps what it said but
        // not its type. The property next to it is untouched and stays a number.
        EXPECT_EQ(back.events[0].props.at("ratio"), ReportValue(text));
        EXPECT_EQ(back.events[0].props.at("ok"), ReportValue(1));
    }
}

// Text from the system need not be UTF-8; it must not stop the queue from being saved.
TEST(ReportJson, BytesThatAreNotUtf8AreReplaced) {
    ReportQueue queue;
    queue.add(step("bad \xff name", {{"path", "caf\xe9"}}));
    std::string text;
    // By default nlohmann's dump throws on invalid UTF-8, so encoding itself is checked before the
    // text is read back.
    ASSERT_NO_THROW(text = ReportJson::encode(queue));
    auto back = ReportJson::decode<ReportQueue>(text);
    // EF BF BD is U+FFFD, the replacement character, in UTF-8. It takes the place of the one bad
    // byte and the text around it stays.
    EXPECT_EQ(back.events[0].name, "bad \xEF\xBF\xBD name");
    // The install id ends up in the same JSON, so a bad byte there must not make the body throw
    // either.
    EXPECT_NO_THROW(queue.body({"1", "1", "1.0.0"}, "\xfe"));
}

// where is a piece that the error message has to contain. Rows that give only a path leave the
// wording of the reason open.
struct Refused {
    const char* name;
    std::string json;
    const char* where;
};

const char* const goodEvent = R"({"level":"step","name":"n","at":"2026-03-01T09:30:00Z","props":{}})";

// Puts a good event in front of the given one, which therefore sits at index 1. The paths starting
// with events[1] show that the position is really counted.
std::string queueWith(const std::string& event, const std::string& dropped = "0") {
    return R"({"events":[)" + std::string(goodEvent) + "," + event + R"(],"dropped":)" + dropped + "}";
}

TEST(ReportJson, QueueFailsAsAWholeOnAnyBadValue) {
    // The count 9223372036854775808 is one above the signed 64-bit maximum but still parses as an
    // unsigned integer, so it has to fail on range and not on type. A null property is reported as
    // "not a string" because string is the last of the three cases tried.
    const Refused cases[] = {
        {"not JSON", "{\"events\":[", "not JSON"},
        {"not an object", "[]", "not an object"},
        {"dropped missing", R"({"events":[]})", "dropped: missing"},
        {"dropped not integer", R"({"events":[],"dropped":1.5})", "dropped: not a 64-bit integer"},
        {"dropped as text", R"({"events":[],"dropped":"1"})", "dropped: not an integer"},
        {"dropped too large", R"({"events":[],"dropped":9223372036854775808})",
         "dropped: integer out of range"},
        {"events not array", R"({"events":{},"dropped":0})", "events: not an array"},
        {"fractional date",
         queueWith(R"({"level":"step","name":"n","at":"2026-03-01T09:30:00.500Z","props":{}})"),
         "events[1].at: not a whole-second UTC date"},
        {"offset date",
         queueWith(R"({"level":"step","name":"n","at":"2026-03-01T10:30:00+01:00","props":{}})"),
         "events[1].at"},
        {"unknown level", queueWith(R"({"level":"info","name":"n","at":"2026-03-01T09:30:00Z","props":{}})"),
         "events[1].level: unknown level \"info\""},
        {"name missing", queueWith(R"({"level":"step","at":"2026-03-01T09:30:00Z","props":{}})"),
         "events[1].name: missing"},
        {"props missing", queueWith(R"({"level":"step","name":"n","at":"2026-03-01T09:30:00Z"})"),
         "events[1].props: missing"},
        {"null prop",
         queueWith(R"({"level":"step","name":"n","at":"2026-03-01T09:30:00Z","props":{"a":null}})"),
         "events[1].props.a: not a string"},
        {"array prop",
         queueWith(R"({"level":"step","name":"n","at":"2026-03-01T09:30:00Z","props":{"a":[1]}})"),
         "events[1].props.a"},
        {"error not object",
         queueWith(R"({"level":"warn","name":"n","at":"2026-03-01T09:30:00Z","props":{},"error":"x"})"),
         "events[1].error: not an object"},
        {"error code missing", queueWith(R"({"level":"warn","name":"n","at":"2026-03-01T09:30:00Z","props":{},
                       "error":{"domain":"d","message":"m"}})"),
         "events[1].error.code: missing"},
    };
    for (const auto& c : cases) {
        // A plain try block is used because the message has to be looked at, not only the type of
        // the exception.
        try {
            ReportJson::decode<ReportQueue>(c.json);
            // Reached only when decode did not throw. ADD_FAILURE records that and lets the
            // remaining rows run.
            ADD_FAILURE() << c.name << ": read";
        } catch (const ReportJson::Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.where), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

TEST(ReportJson, OptionalKeysMayBeNullAndUnknownKeysAreIgnored) {
    auto event = ReportJson::decode<ReportEvent>(
        R"({"level":"warn","name":"n","at":"2026-03-01T09:30:00Z","props":{},"extra":1,
            "error":{"domain":"d","code":2.0,"message":"m","underlying":null}})");
    // The code was written as 2.0 and reads as 2: a whole number may have a decimal point, while a
    // value like 1.5 is refused.
    EXPECT_EQ(event.error, (ReportError{"d", 2, "m", std::nullopt}));
    EXPECT_EQ(ReportJson::decode<ReportEvent>(
                  R"({"level":"step","name":"n","at":"2026-03-01T09:30:00Z","props":{},"error":null})")
                  .error,
              std::nullopt);
}

} // namespace
