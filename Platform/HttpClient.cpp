#include "Platform/HttpClient.h"

#include <algorithm>
#include <cctype>

namespace pelloro {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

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
    return "transport";
}

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

} // namespace pelloro
