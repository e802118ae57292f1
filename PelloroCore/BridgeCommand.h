// What the page asks of the bridge: the command in the body of a message it posted. The body is the
// page's JSON text, so it is bounded before it is read: a message longer than `mostBytes` is never
// parsed, and nesting deeper than `mostDepth` reads as no command.
//
//   if (const auto what = BridgeCommand::of(message.body)) ... // "notifications", "allow"...
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro::BridgeCommand {

// Far above any message of the service's page, which sends a command and nothing else.
inline constexpr std::size_t mostBytes = 64 * 1024;
inline constexpr std::size_t mostDepth = 16;

// The body's "do" member when the body is a JSON object and that member is text, else the empty
// text; none when the body is longer than `mostBytes`.
std::optional<std::string> of(std::string_view body);

} // namespace pelloro::BridgeCommand
