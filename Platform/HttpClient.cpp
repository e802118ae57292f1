/*
 * Turns failure kinds into fixed words and finds header values by linear scan.
 */
#include "Platform/HttpClient.h"

#include "PelloroCore/Ascii.h"

namespace pelloro {

std::string_view rawValue(HttpFailure::Kind kind) {
    switch (kind) {
    case HttpFailure::Kind::unreachable:
        return "unreachable";
    case HttpFailure::Kind::transport:
        return "transport";
    case HttpFailure::Kind::timedOut:
        return "timedOut";
    case HttpFailure::Kind::tooLarge:
        return "tooLarge";
    }
    // Reached only by a value outside the four enumerators.
    return "transport";
}

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (Ascii::equalIgnoringCase(key, name))
            return value;
    // A field that is present but empty gives an empty string, not none.
    return std::nullopt;
}

} // namespace pelloro
