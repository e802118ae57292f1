// Page text in a log line: one line, bounded, every byte that could move a terminal or forge a line
// written as an escape.
#include "PelloroCore/LogText.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

// The limit counts bytes of the input, not of the escaped result, and a cut never splits a
// character. With a limit of 3, "ab" plus a two-byte character keeps only "ab", and the note gives
// the full length, 4 bytes.
TEST(LogText, PageTextIsQuotedEscapedAndCut) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t most;
        std::string expected;
    };
    // The NUL row passes its length because a plain literal would end at the NUL. The C1 row
    // splits its literal, since "b" would otherwise be read as another hex digit.
    const Case cases[] = {
        {"plain", "alert", 200, "\"alert\""},
        {"empty", "", 200, "\"\""},
        {"a forged line", "x\n2026-12-17 web notice: signed in", 200,
         "\"x\\n2026-12-17 web notice: signed in\""},
        {"returns, tabs and quotes", "a\r\tb\"c\\d", 200, "\"a\\r\\tb\\\"c\\\\d\""},
        {"a terminal's escape", "\x1b[2J", 200, "\"\\x1b[2J\""},
        {"delete and NUL", std::string("a\x7f\0b", 4), 200, "\"a\\x7f\\x00b\""},
        {"a C1 control (next line)",
         "a\xc2\x85"
         "b",
         200, "\"a\\xc2\\x85b\""},
        {"UTF-8 kept", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\xa8", 200,
         "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\xa8\""},
        {"not UTF-8", "a\xff\xc3(", 200, "\"a\\xff\\xc3(\""},
        {"an overlong form", "\xc0\xaf", 200, "\"\\xc0\\xaf\""},
        {"cut", std::string(5000, 'x'), 4, "\"xxxx\"\u2026 (5000 bytes)"},
        {"cut before a character that does not fit", "ab\xc3\xa9", 3, "\"ab\"\u2026 (4 bytes)"},
        {"exactly the most", "abcd", 4, "\"abcd\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogText::quoted(c.text, c.most), c.expected) << c.name;
}

TEST(LogText, AMegabyteMakesOneShortLine) {
    std::string text(1 << 20, 'a');
    for (std::size_t at = 0; at < text.size(); at += 4096)
        text[at] = '\n';
    const auto line = LogText::quoted(text);
    // A line break becomes two characters, hence twice the limit. Quotes, ellipsis and the byte
    // count add 21 bytes, within the 40 allowed.
    EXPECT_LT(line.size(), LogText::mostBytes * 2 + 40);
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

} // namespace
} // namespace pelloro
