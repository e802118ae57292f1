// A `KeyCatcher` that tests type into by hand; it tells whether a catch is in place.
//
//   FakeKeyCatcher keys;
//   keys.type({KeyStroke::Kind::keyDown, KeyCode::m, Shortcut::Modifiers::control});
//   EXPECT_FALSE(keys.catching());
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/KeyCatcher.h"

namespace pelloro {

class FakeKeyCatcher final : public KeyCatcher {
public:
    Subscription catchKeys(std::function<void(const KeyStroke&)> handler) override {
        ++catches;
        return handlers_.add(std::move(handler));
    }
    // Answers whether a catch took the stroke; without one, the window would have had it.
    bool type(const KeyStroke& stroke) {
        if (handlers_.empty())
            return false;
        handlers_.notify(stroke);
        return true;
    }
    bool catching() const { return !handlers_.empty(); }

    int catches = 0;

private:
    CallbackList<const KeyStroke&> handlers_;
};

} // namespace pelloro
