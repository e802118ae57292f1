#include "PelloroCore/ReplyHTML.h"

namespace pelloro::ReplyHTML {
namespace {

// The byte length of the line break at `at`, or 0. UTF-8 lead and continuation bytes never look like
// ASCII, so the multi-byte breaks (U+0085, U+2028, U+2029) are recognised by their bytes alone.
size_t lineBreak(std::string_view text, size_t at) {
    switch (text[at]) {
    case '\r':
        // Windows-style CR LF is one break: typed text pasted from another system must not gain
        // an empty paragraph after every line.
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
        return 1;
    case '\xC2':
        return text.substr(at, 2) == "\xC2\x85" ? 2 : 0;
    case '\xE2':
        return text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9" ? 3 : 0;
    default:
        return 0;
    }
}

void appendEscaped(std::string& out, char c) {
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    default:
        out += c;
    }
}

} // namespace

std::string compose(std::string_view text, std::string_view html) {
    std::string out;
    out.reserve(text.size() + text.size() / 4 + html.size() + 16);
    // Escaping each character once is the same as the four replacements in turn with "&" first:
    // no entity made here is escaped again.
    size_t lineStart = 0;
    auto endLine = [&](size_t end) {
        if (end == lineStart) {
            out += "<p><br></p>";
            return;
        }
        out += "<p>";
        for (size_t i = lineStart; i < end; ++i)
            appendEscaped(out, text[i]);
        out += "</p>";
    };
    for (size_t at = 0; at < text.size();) {
        if (size_t length = lineBreak(text, at)) {
            endLine(at);
            at += length;
            lineStart = at;
        } else {
            ++at;
        }
    }
    endLine(text.size());
    out += html;
    return out;
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        appendEscaped(out, c);
    return out;
}

} // namespace pelloro::ReplyHTML
