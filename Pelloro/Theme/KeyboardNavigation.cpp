/*
 * Feeds each watched input event through the pure rule `next` and hands the result to `setActive`,
 * which passes on real changes only.
 */
#include "Pelloro/Theme/KeyboardNavigation.h"

namespace pelloro {

// Brings the appearance in line with `active_` at once, since `setActive(false)` would return
// early here.
KeyboardNavigation::KeyboardNavigation(Appearance& appearance) : appearance_(appearance) {
    appearance_.setFocusRingsShown(false);
}

void KeyboardNavigation::start(InputMonitor& input) {
    if (monitor_)
        return;
    // The subscription is ours, so the watcher can never outlive this object.
    monitor_ = input.watch([this](const InputEvent& event) { setActive(next(active_, event)); });
}

void KeyboardNavigation::setActive(bool active) {
    if (active == active_)
        return;
    // Stored first, so an observer that asks `active()` already gets the new value.
    active_ = active;
    appearance_.setFocusRingsShown(active);
    observers_.notify(active);
}

bool KeyboardNavigation::next(bool active, const InputEvent& event) {
    switch (event.kind) {
    case InputEvent::Kind::keyDown:
        return active || event.keyCode == InputEvent::tab;
    case InputEvent::Kind::mouseDown:
    case InputEvent::Kind::windowShown:
        return false;
    }
    return active;
}

} // namespace pelloro
