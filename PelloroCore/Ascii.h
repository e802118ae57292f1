// Letter case in ASCII alone, for the names protocols compare without case: schemes, hosts, header
// fields, cookie domains, file types, hex digits. A locale's case rules have no say in them.
//
//   if (Ascii::lowered(url.scheme()) == "https") ...
//   if (Ascii::equalIgnoringCase(name, "Content-Type")) ...
//
// Bytes outside A-Z, UTF-8 included, pass unchanged. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelloro::Ascii {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowered(std::string_view text);

bool equalIgnoringCase(std::string_view a, std::string_view b);

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

} // namespace pelloro::Ascii
