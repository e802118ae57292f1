// The decision after each show of the panel: did it really come on screen, and if not, try again?
//
// A panel ordered in front can still end up off screen (another space took the focus, the window
// server refused). The panel controller waits `delay` after a show, asks `next`, orders the panel in
// front again on `retry` and waits again, and gives up after `retries` such tries.
//
//   queue.after(ShowCheck::delay, [=] { switch (ShowCheck::next(panel.visible(), attempt)) { ... } });
#pragma once

#include <chrono>
#include <cstdint>

namespace pelloro::ShowCheck {

// How many times the panel is ordered in front again before the check gives up.
inline constexpr std::int64_t retries = 2;
// How long a show gets to take effect before it is checked.
inline constexpr std::chrono::duration<double> delay{0.35};

enum class Next { done, retry, giveUp };

// `attempt` counts the checks that already ordered the panel in front again; the first check is 0.
Next next(bool visible, std::int64_t attempt);

} // namespace pelloro::ShowCheck
