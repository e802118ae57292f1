// Catching the keys the user types into the app's own windows before the windows see them: how the
// shortcut recorder reads a new shortcut without the same keys also pressing a button, closing the
// window (Ctrl+W) or quitting the app (Ctrl+Q).
//
//   recording_ = catcher.catchKeys([this](const KeyStroke& stroke) { record(stroke); });
//   ...
//   recording_.reset(); // the windows get their keys again
//
// While a catch is in place every key press and release in the app's windows is caught and goes no
// further: a press of an ordinary key reaches the handler as `keyDown`, a press or release of a
// modifier key as `modifiersChanged`, and the release of an ordinary key only ends there. Keys typed
// into other programs are never seen. Every catch in place hears every stroke; a catch ends when its
// subscription goes, and a handler may end its own catch while it runs.
//
// Main thread only. The Linux implementation is Platform/Linux/GtkKeyCatcher.h; tests use
// tests/Fakes/FakeKeyCatcher.h.
#pragma once

#include "PelloroCore/Shortcut.h"
#include "Platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pelloro {

struct KeyStroke {
    enum class Kind { keyDown, modifiersChanged };

    Kind kind = Kind::keyDown;
    // For `keyDown`: the key as the app's key code (`KeyCode`); none for a key the app has no code for.
    std::optional<std::uint16_t> keyCode;
    // The modifier keys held once the stroke has happened.
    Shortcut::Modifiers modifiers;

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class KeyCatcher {
public:
    virtual ~KeyCatcher() = default;
    [[nodiscard]] virtual Subscription catchKeys(std::function<void(const KeyStroke&)> handler) = 0;
};

} // namespace pelloro
