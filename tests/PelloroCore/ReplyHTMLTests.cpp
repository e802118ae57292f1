/*
 * Checks how ReplyHTML::compose turns typed text into HTML paragraphs and puts the given html
 * behind them. A single table holds the inputs with their exact expected output, and one loop
 * compares them and prints the row's name when they differ.
 */
#include "PelloroCore/ReplyHTML.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

struct Case {
    std::string name;
    std::string text;
    std::string html;
    std::string expected;
};

TEST(ReplyHTML, Composes) {
    // Line breaks separate paragraphs rather than end them, so n breaks give n + 1 paragraphs:
    // "a\r\n\r\nb" has two breaks and gives three. A paragraph without text holds a br element,
    // which is why even empty text puts something before the html.
    const Case cases[] = {
        {"empty text", "", "<div>q</div>", "<p><br></p><div>q</div>"},
        {"empty html", "Hi", "", "<p>Hi</p>"},
        {"escapes four, not the apostrophe", R"(a & b <c> "d" it's)", "",
         "<p>a &amp; b &lt;c&gt; &quot;d&quot; it's</p>"},
        {"an entity typed is escaped once", "&lt;", "", "<p>&amp;lt;</p>"},
        {"lines keep their spaces", "  two  \n words ", "", "<p>  two  </p><p> words </p>"},
        {"CR LF is one line break", "Thanks\r\nAna", "", "<p>Thanks</p><p>Ana</p>"},
        {"CR LF around an empty line", "a\r\n\r\nb", "", "<p>a</p><p><br></p><p>b</p>"},
        {"LF CR is two breaks", "a\n\rb", "", "<p>a</p><p><br></p><p>b</p>"},
        {"CR alone", "a\rb", "", "<p>a</p><p>b</p>"},
        {"trailing CR LF leaves an empty last line", "a\r\n", "", "<p>a</p><p><br></p>"},
        {"trailing line break", "a\n", "", "<p>a</p><p><br></p>"},
        {"only a line break", "\n", "", "<p><br></p><p><br></p>"},
        {"every break of the newline set", "a\vb\fc\u0085d\u2028e\u2029f", "",
         "<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p><p>f</p>"},
        {"look-alike characters are not breaks", "a\u00a0b\u2027c\u202ad", "",
         "<p>a\u00a0b\u2027c\u202ad</p>"},
        {"html follows unchanged", "x", "<blockquote>&amp;</blockquote>",
         "<p>x</p><blockquote>&amp;</blockquote>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyHTML::compose(c.text, c.html), c.expected) << c.name;
}

} // namespace
