/*
 * Walks page text one UTF-8 character at a time and builds a quoted, single-line form of it.
 * characterLength decides whether the bytes at the current position form a valid character; quoted
 * then copies it whole or passes its bytes to appendEscaped. An invalid byte is escaped alone and
 * the walk resumes at the next one.
 */
#include "PelloroCore/LogText.h"

#include "PelloroCore/Hex.h"

#include <algorithm>

namespace pelloro::LogText {

namespace {

// The length of the UTF-8 character at the start of `text`, or 0 when it does not start with one.
std::size_t characterLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // The second byte has a narrower range after some leads: e0 and f0 would otherwise admit
        // overlong forms, ed surrogates, and f4 values above U+10FFFF.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
            return 0;
    }
    return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '"':
        out += "\\\"";
        return;
    default:
        out += "\\x" + Hex::encode({&byte, 1});
    }
}

} // namespace

std::string quoted(std::string_view text, std::size_t most) {
    std::string out = "\"";
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto length = characterLength(text.substr(at));
        // The limit counts bytes of the input, not of the output, where an escape such as \x1b
        // takes four. A character that would cross it is left out whole: with a limit of 2, "a"
        // followed by a two-byte character stops after "a".
        if (at + std::max<std::size_t>(length, 1) > most)
            break;
        if (length == 0 || byte < 0x20 || byte == 0x7f || byte == '\\' || byte == '"') {
            appendEscaped(out, byte);
            at += 1;
            continue;
        }
        // The C1 controls (U+0080 to U+009F) move terminals as C0 ones do.
        if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0) {
            appendEscaped(out, byte);
            appendEscaped(out, static_cast<unsigned char>(text[at + 1]));
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    out += '"';
    if (at < text.size())
        out += "\u2026 (" + std::to_string(text.size()) + " bytes)";
    return out;
}

} // namespace pelloro::LogText
