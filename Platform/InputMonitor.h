// A look at the app's own input events on their way to their windows.
//
// Watchers see every key press, mouse button press and toplevel window being shown in this process,
// before the event reaches its widget; they can neither swallow nor change it. Events of other
// applications are never seen. Key codes are the app's virtual key codes (`InputEvent::tab` for Tab,
// with or without Shift); keys the monitor has no code for come as `InputEvent::unknownKey`.
//
// Main thread only. The Linux implementation is Platform/Linux/GtkInputMonitor.h.
#pragma once

#include "Platform/Subscription.h"

#include <cstdint>
#include <functional>

namespace pelloro {

struct InputEvent {
    enum class Kind { keyDown, mouseDown, windowShown };
    static constexpr std::uint16_t tab = 48;
    static constexpr std::uint16_t unknownKey = 0xFFFF;

    Kind kind = Kind::keyDown;
    // For key presses only.
    std::uint16_t keyCode = unknownKey;
};

class InputMonitor {
public:
    virtual ~InputMonitor() = default;
    [[nodiscard]] virtual Subscription watch(std::function<void(const InputEvent&)> watcher) = 0;
};

} // namespace pelloro
