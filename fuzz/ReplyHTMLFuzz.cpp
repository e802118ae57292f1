// Reply HTML from whatever was typed: nothing typed may open a tag or an attribute.
#include "PelloroCore/ReplyHTML.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto html = pelloro::ReplyHTML::compose(text, "");
    // Remove the paragraph markup compose adds; no markup character of the text may remain.
    std::string_view rest(html);
    while (!rest.empty()) {
        if (rest.starts_with("<p><br></p>")) {
            rest.remove_prefix(11);
            continue;
        }
        if (!rest.starts_with("<p>"))
            std::abort();
        auto end = rest.find("</p>");
        if (end == std::string_view::npos)
            std::abort();
        if (rest.substr(3, end - 3).find_first_of("<>\"") != std::string_view::npos)
            std::abort();
        rest.remove_prefix(end + 4);
    }
    auto above = pelloro::ReplyHTML::compose(text, "<blockquote>q</blockquote>");
    if (!above.ends_with("<blockquote>q</blockquote>") || above.substr(0, html.size()) != html)
        std::abort();
    return 0;
}
