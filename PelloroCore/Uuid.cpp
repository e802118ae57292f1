#include "PelloroCore/Uuid.h"

#include <cstddef>

namespace pelloro::Uuid {
namespace {

constexpr bool dashAt(std::size_t at) {
    return at == 8 || at == 13 || at == 18 || at == 23;
}

} // namespace

std::string version4(Bytes random, Letters letters) {
    random[6] = static_cast<std::uint8_t>((random[6] & 0x0f) | 0x40); // version 4
    random[8] = static_cast<std::uint8_t>((random[8] & 0x3f) | 0x80); // RFC 4122 variant
    const std::string_view digits = letters == Letters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (const auto byte : random) {
        if (dashAt(id.size()))
            id += '-';
        id += digits[byte >> 4];
        id += digits[byte & 0x0f];
    }
    return id;
}

bool isLowerCase(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (dashAt(at) ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace pelloro::Uuid
