// An `Appearance` whose scheme and motion setting tests set by hand.
#pragma once

#include "Platform/Appearance.h"
#include "Platform/CallbackList.h"

namespace pelloro {

class FakeAppearance : public Appearance {
public:
    view::ColorScheme colorScheme() const override { return scheme_; }
    bool reduceMotion() const override { return reduceMotion_; }
    Subscription observe(std::function<void()> changed) override {
        return observers_.add(std::move(changed));
    }
    // Counts calls, not changes: showing rings twice in a row adds two. Observers aren't told.
    void setFocusRingsShown(bool shown) override {
        ringsShown_ = shown;
        ++ringChanges;
    }
    bool focusRingsShown() const override { return ringsShown_; }

    // Both values are stored before observers run, so a callback reads the new pair. Leaving out
    // `reduceMotion` turns it off again, and observers are notified even when nothing differs.
    void set(view::ColorScheme scheme, bool reduceMotion = false) {
        scheme_ = scheme;
        reduceMotion_ = reduceMotion;
        observers_.notify();
    }

    int ringChanges = 0;

private:
    view::ColorScheme scheme_ = view::ColorScheme::light;
    bool reduceMotion_ = false;
    bool ringsShown_ = false;
    CallbackList<> observers_;
};

} // namespace pelloro
