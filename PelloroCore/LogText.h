// Text that comes from a web page (a frame's host, what it tried) made fit for one line of the log: a
// page controls every byte of it, so it could otherwise fill the log or write a line of its own.
//
//   Log::web.notice("a frame of " + LogText::quoted(host) + " was refused: " + LogText::quoted(what));
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelloro::LogText {

// The most bytes of page text one line carries by default.
inline constexpr std::size_t mostBytes = 200;

// `text` in double quotes with every control character, backslash, quote and byte that is not UTF-8
// written as an escape ("\n", "\\", "\"", "\x1b"), cut after `most` bytes of the text at a character's
// end, with the whole length told after the quotes when it was cut: "abc"… (5000 bytes).
std::string quoted(std::string_view text, std::size_t most = mostBytes);

} // namespace pelloro::LogText
