// The moment of the user's action that a window comes up for.
//
// `at` is on the main queue's clock (`MainQueue::now`), for measuring how long the window took to come.
// `eventTime` is the window system's own timestamp of the input event (an X server time): a window
// shown with it gets the keyboard focus, where the window manager refuses the focus to a window that
// cannot say which user action it answers. 0 when the action came without one (a tray click arrives
// over D-Bus with none, the launch has none); the window then takes the server's time at its request.
//
//   hotKey.onPress = [&](UserTime press) { panel.toggle("shortcut", press); };
//   panel.show("launch", {queue.now()}, std::nullopt);
#pragma once

#include "Platform/MainQueue.h"

#include <cstdint>

namespace pelloro {

struct UserTime {
    Seconds at{};
    std::uint32_t eventTime = 0;

    bool operator==(const UserTime&) const = default;
};

} // namespace pelloro
