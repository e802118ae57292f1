#include "PelloroCore/JsonText.h"

#include <string>

namespace pelloro::JsonText {

namespace {

// Finds a NUL anywhere and, when a limit is given, the first bracket that opens past it. Brackets
// inside strings do not count; the text need not be valid JSON for this scan, the parser judges that.
void check(std::string_view text, const Limits& limits) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\0')
            throw Error("a NUL byte at byte " + std::to_string(at + 1));
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (limits.maxDepth && ++depth > *limits.maxDepth)
                throw Error("nested deeper than " + std::to_string(*limits.maxDepth) + " at byte " +
                            std::to_string(at + 1));
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

} // namespace

nlohmann::json parse(std::string_view text, Limits limits) {
    check(text, limits);
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        throw Error("syntax error at byte " + std::to_string(error.byte));
    } catch (const nlohmann::json::exception&) {
        // A number beyond a double's range (1e400) is refused with an error of another kind.
        throw Error("a number out of range");
    }
}

std::optional<nlohmann::json> tryParse(std::string_view text, Limits limits) {
    try {
        return parse(text, limits);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace pelloro::JsonText
