/*
 * Checks that JSON from outside is read as one complete document, with nothing after it. The first
 * test drives JsonText itself: parse() throws an Error with a readable message, tryParse() gives
 * an empty result for the same input, and an optional limit bounds the nesting. The second runs
 * the program's decoders over a sound document and over the same document with a NUL added. That
 * guards against a decoder that stops at the NUL and accepts what came before it.
 */
#include "PelloroCore/JsonText.h"
#include "PelloroCore/MacNotice.h"
#include "PelloroCore/NoticeDecoding.h"
#include "PelloroCore/PageNews.h"
#include "PelloroCore/PageUpdate.h"
#include "PelloroCore/PanelPlacement.h"
#include "PelloroCore/ReportJson.h"
#include "PelloroCore/Shortcut.h"
#include "PelloroCore/ShownNotices.h"
#include "PelloroCore/UpdateFeed.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace pelloro;

namespace {

using namespace std::string_literals;

TEST(JsonText, ReadsOneDocumentAndNothingElse) {
    struct Case {
        // A std::string with its own length, as a plain C string would lose all from the NUL on.
        std::string text;
        std::optional<std::size_t> maxDepth;
        std::string error; // empty: read
    };
    // Positions count from 1: {"a":1} fills bytes 1 to 7, so the NUL after it is byte 8. Depth is
    // how many brackets are open at once, not how many there are: [[1],[2],[3]] reaches 2, and the
    // fourth opening bracket in a row breaks a limit of 3 at byte 4.
    const Case cases[] = {
        {R"({"a":[1,{"b":"x"}]})", std::nullopt, ""},
        // A NUL written as JSON writes it is text like any other.
        {R"({"a":"\u0000"})", std::nullopt, ""},
        {"{\"a\":1}\0garbage"s, std::nullopt, "a NUL byte at byte 8"},
        {"{\"a\":\"x\0y\"}"s, std::nullopt, "a NUL byte at byte 8"},
        {"\0"s, std::nullopt, "a NUL byte at byte 1"},
        {"", std::nullopt, "syntax error at byte 1"},
        {R"({"a":1} {"b":2})", std::nullopt, "syntax error at byte 9"},
        {"1e400", std::nullopt, "a number out of range"},
        {"[[[]]]", 3, ""},
        {"[[[[]]]]", 3, "nested deeper than 3 at byte 4"},
        // Brackets inside strings, escaped quotes included, are text.
        {R"(["[[[[\"{{{{"])", 1, ""},
        {R"([[1],[2],[3]])", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonText::Limits limits{.maxDepth = c.maxDepth};
        if (c.error.empty()) {
            EXPECT_NO_THROW(JsonText::parse(c.text, limits));
            // Both entry points get the same text and limits, so they cannot drift apart on what
            // counts as readable.
            EXPECT_TRUE(JsonText::tryParse(c.text, limits));
            continue;
        }
        try {
            JsonText::parse(c.text, limits);
            // Reached when parse() accepts a text it should refuse; without it such a row would
            // pass this block silently.
            ADD_FAILURE() << "read";
        } catch (const JsonText::Error& error) {
            EXPECT_EQ(error.what(), c.error);
        }
        EXPECT_FALSE(JsonText::tryParse(c.text, limits));
    }
}

// Every decoder of outside text reads a sound document, and refuses the same document followed by a
// NUL and anything at all.
TEST(JsonText, EveryDecoderRefusesADocumentFollowedByANul) {
    struct Decoder {
        const char* name;
        std::string document;
        std::function<bool(std::string_view)> reads;
    };
    // Wraps decoders that report failure by throwing, so that they answer true or false like the
    // rest. The decoded value is dropped, as reading at all is what counts.
    auto throwsNothing = [](auto decode) {
        return [decode](std::string_view text) {
            try {
                decode(text);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
    };
    // PageNews and ShownNotices are judged by the content of the value they return. Their
    // documents must therefore hold instant true and at least one id, or a sound read would look
    // like a refusal.
    const Decoder decoders[] = {
        {"notice", R"({"kind":"read","id":"m-1","at":"2026-03-01T09:30:00Z","threadId":"t-1","badge":2})",
         throwsNothing([](std::string_view text) { NoticeDecoding::decode<MacNotice>(text); })},
        {"update feed",
         R"({"version":"1.4","build":57,"minimumSystemVersion":"14.0",)"
         R"("zip":{"url":"https://h/a.zip","size":1,"sha256":"x"},)"
         R"("dmg":{"url":"https://h/a.dmg","size":1,"sha256":"x"}})",
         throwsNothing([](std::string_view text) { UpdateFeed::decode(text); })},
        {"report queue", R"({"events":[],"dropped":3})",
         throwsNothing([](std::string_view text) { ReportJson::decode<ReportQueue>(text); })},
        {"shortcut", R"({"keyCode":46,"modifiers":9})",
         [](std::string_view text) { return Shortcut::decode(text).has_value(); }},
        {"placement", R"({"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,875]]})",
         [](std::string_view text) { return PanelPlacement::decode(text).has_value(); }},
        {"page state", R"({"version":"abcdefg","path":"/inbox","busy":false})",
         [](std::string_view text) { return PageUpdate::PageState::fromScriptResult(text).has_value(); }},
        {"live version", R"({"version":"abcdefg"})",
         [](std::string_view text) { return PageUpdate::liveVersion(text).has_value(); }},
        {"page-news answer", R"({"done":true,"instant":true})",
         [](std::string_view text) { return PageNews::Opened::fromAnswer(text).inPlace; }},
        {"shown notices", R"({"ids":["m-1"]})",
         [](std::string_view text) { return !ShownNotices::restore(std::string(text)).ids.empty(); }},
    };
    for (const auto& decoder : decoders) {
        SCOPED_TRACE(decoder.name);
        // Proves the document itself is readable; otherwise the refusals below could come from a
        // mistake in the sample.
        EXPECT_TRUE(decoder.reads(decoder.document));
        // The s suffix keeps the NUL and the text after it. A plain literal would end at the NUL
        // and append nothing.
        EXPECT_FALSE(decoder.reads(decoder.document + "\0{\"garbage\""s));
        // A lone NUL at the end must be refused too, even with no garbage after it.
        EXPECT_FALSE(decoder.reads(decoder.document + "\0"s));
    }
}

} // namespace
