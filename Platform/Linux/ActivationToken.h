// The desktop's activation token for the user's last action, handed from where it arrives (the shortcut
// portal's press) to the window shown for it, within the Linux layer.
//
//   ActivationToken::offer(token);                       // on the press
//   if (auto token = ActivationToken::take()) ...        // when a window is shown: once
//
// A compositor that hands out tokens gives the focus only to a window that shows one. Each press
// replaces the token of the one before; a token is used at most once.
//
// Threading: main thread only.
#pragma once

#include <optional>
#include <string>

namespace pelloro::ActivationToken {

void offer(std::string token);
std::optional<std::string> take();

} // namespace pelloro::ActivationToken
