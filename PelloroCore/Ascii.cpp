/*
 * Applies `lower` to one byte at a time, with the prefix test built on the equality test so both
 * treat case alike.
 */
#include "PelloroCore/Ascii.h"

#include <algorithm>

namespace pelloro::Ascii {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // An empty prefix matches every text, the empty one included.
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace pelloro::Ascii
