/*
 * Fixes the version and variant bits of random bytes, spells them in hexadecimal and adds the
 * dashes; the check tests text for that same layout.
 */
#include "PelloroCore/Uuid.h"

#include "PelloroCore/Ascii.h"
#include "PelloroCore/Hex.h"

#include <cstddef>

namespace pelloro::Uuid {
namespace {

constexpr bool dashAt(std::size_t at) {
    return at == 8 || at == 13 || at == 18 || at == 23;
}

} // namespace

std::string version4(Bytes random, Letters letters) {
    // The low four bits stay random: 0x06 becomes 0x46.
    random[6] = static_cast<std::uint8_t>((random[6] & 0x0f) | 0x40); // version 4
    random[8] = static_cast<std::uint8_t>((random[8] & 0x3f) | 0x80); // RFC 4122 variant
    std::string id = Hex::encode(random);
    // Ascending order matters: each position already counts the dashes inserted before it.
    for (const std::size_t at : {8, 13, 18, 23})
        id.insert(at, 1, '-');
    if (letters == Letters::upper)
        for (char& c : id)
            c = Ascii::upper(c);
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
