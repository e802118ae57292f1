// The switch that shows focus rings while the user moves through controls with the keyboard.
//
// Tab (with or without Shift) anywhere in the app turns it on; any mouse button press, or a window
// being shown, turns it off, so a window always opens without a ring until Tab is pressed again.
// It watches the app's input through an `InputMonitor` and never swallows or changes an event.
// Every change is passed to the `Appearance`, which shows or hides the rings of focused controls in
// every window; other observers may `observe` it too.
//
// There is one per process, made by the app delegate and started first thing at launch; the window
// host turns it off before it shows a window.
//
// Main thread only.
#pragma once

#include "Platform/Appearance.h"
#include "Platform/CallbackList.h"
#include "Platform/InputMonitor.h"

#include <optional>

namespace pelloro {

class KeyboardNavigation {
public:
    explicit KeyboardNavigation(Appearance& appearance);
    KeyboardNavigation(const KeyboardNavigation&) = delete;
    KeyboardNavigation& operator=(const KeyboardNavigation&) = delete;

    // Starts watching input; a second call changes nothing.
    void start(InputMonitor& input);

    bool active() const { return active_; }
    // Only a real change reaches the appearance and the observers.
    void setActive(bool active);
    [[nodiscard]] Subscription observe(std::function<void(bool active)> changed) {
        return observers_.add(std::move(changed));
    }

    // The switch after `event`, from `active` before it.
    static bool next(bool active, const InputEvent& event);

private:
    Appearance& appearance_;
    bool active_ = false;
    std::optional<Subscription> monitor_{};
    CallbackList<bool> observers_;
};

} // namespace pelloro
