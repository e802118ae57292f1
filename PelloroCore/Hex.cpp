/*
 * Looks up each byte's high half and then its low half, so 0x0a gives "0a" and no bytes give "".
 */
#include "PelloroCore/Hex.h"

namespace pelloro::Hex {

std::string encode(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

} // namespace pelloro::Hex
