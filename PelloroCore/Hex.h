// Bytes written as lower-case hex digits, two a byte: digests, tokens, file names, escapes.
//
//   Hex::encode(digest)  // "e3b0c442..."
//
// Pure; any thread.
#pragma once

#include <span>
#include <string>

namespace pelloro::Hex {

std::string encode(std::span<const unsigned char> bytes);

} // namespace pelloro::Hex
