// How the desktop wants things to look, and the one look-related switch the app throws back.
//
// Views follow the desktop's light or dark preference and its reduce-motion setting; the renderer
// reads both from here when it resolves a tree and rebuilds its trees when either changes. Focus
// rings are drawn by the app's own controls, never by the toolkit; `setFocusRingsShown` is how the
// keyboard-navigation switch turns them on and off everywhere at once.
//
// Main thread only. The Linux implementation is Platform/Linux/GtkAppearance.h.
#pragma once

#include "Platform/Subscription.h"
#include "Platform/View/View.h"

#include <functional>

namespace pelloro {

class Appearance {
public:
    virtual ~Appearance() = default;

    // The desktop's preferred colour scheme now.
    virtual view::ColorScheme colorScheme() const = 0;
    // True when the desktop asks for no decorative animation.
    virtual bool reduceMotion() const = 0;
    // Called after the colour scheme or the motion setting changed.
    [[nodiscard]] virtual Subscription observe(std::function<void()> changed) = 0;

    // Shows or hides the rings of focused controls in every window.
    virtual void setFocusRingsShown(bool shown) = 0;
    virtual bool focusRingsShown() const = 0;

    // The environment a tree is resolved in when nothing above it says otherwise.
    view::Environment environment() const {
        view::Environment environment;
        environment.colorScheme = colorScheme();
        environment.reduceMotion = reduceMotion();
        return environment;
    }
};

} // namespace pelloro
