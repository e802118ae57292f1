// UUIDs as the app writes them: the installation id, a live subscription's id, the id in a
// notification request's name. Made from random bytes the caller draws (`newUuid` in
// Pelloro/Services/RandomUuid.h), so that the form is one and testable.
//
//     Uuid::version4(bytes);                       // "00010203-0405-4607-8809-0a0b0c0d0e0f"
//     Uuid::version4(bytes, Uuid::Letters::upper); // "00010203-0405-4607-8809-0A0B0C0D0E0F"
//
// Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelloro::Uuid {

enum class Letters { lower, upper };

using Bytes = std::array<std::uint8_t, 16>;

// A random (version 4, RFC 4122 variant) UUID from 16 random bytes: 36 characters, hexadecimal
// digits in groups of 8, 4, 4, 4 and 12 joined by "-".
std::string version4(Bytes random, Letters letters = Letters::lower);

// Whether `text` has that form in lower case, whatever its version and variant.
bool isLowerCase(std::string_view text);

} // namespace pelloro::Uuid
