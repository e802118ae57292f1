// Case in ASCII alone: A-Z fold, every other byte (UTF-8 included) stays as it is.
#include "PelloroCore/Ascii.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

TEST(Ascii, LowersOnlyTheAsciiLetters) {
    struct Case {
        std::string text;
        std::string lowered;
    };
    const Case cases[] = {
        {"", ""},
        {"HTTPS", "https"},
        {"Mixed-Case_09.Host", "mixed-case_09.host"},
        {"@[`{", "@[`{"},                           // the neighbours of A-Z and a-z
        {"\xc3\x89T\xc3\x89", "\xc3\x89t\xc3\x89"}, // "ÉTÉ": the UTF-8 bytes untouched
        {"\xff\x80I", "\xff\x80i"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ascii::lowered(c.text), c.lowered) << c.text;
}

TEST(Ascii, RaisesOnlyTheAsciiLetters) {
    const std::string text = "az-AZ_09 `{@[ \xc3\xa9\xff";
    std::string raised;
    for (const char c : text)
        raised += Ascii::upper(c);
    EXPECT_EQ(raised, "AZ-AZ_09 `{@[ \xc3\xa9\xff");
}

TEST(Ascii, ComparesWithoutCase) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
        bool startsWith; // a starts with b
    };
    const Case cases[] = {
        {"Content-Type", "content-type", true, true},
        {"", "", true, true},
        {"abc", "ab", false, true},
        {"ab", "abc", false, false},
        {"PELLORO-MAC:x", "pelloro-mac", false, true},
        {"Attachment; name", "attachment", false, true},
        {"@", "`", false, false}, // 0x40 and 0x60 differ by the case bit but are not letters
        {"[", "{", false, false},
        {"\xc3\x89", "\xc3\xa9", false, false}, // É and é: not ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ascii::equalIgnoringCase(c.a, c.b), c.equal) << c.a << " = " << c.b;
        EXPECT_EQ(Ascii::startsWithIgnoringCase(c.a, c.b), c.startsWith) << c.a << " starts with " << c.b;
    }
}

} // namespace
} // namespace pelloro
