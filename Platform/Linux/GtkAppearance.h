// The desktop's look as GTK and the settings portal tell it, for the view layer.
//
// The colour scheme is dark when the settings portal's "org.freedesktop.appearance" "color-scheme"
// says "prefer dark" (1), light when it says "prefer light" (2), and otherwise follows GTK's
// gtk-application-prefer-dark-theme setting (or a theme whose name ends in "-dark"). A theme chosen for
// the process with GTK_THEME ("Adwaita:dark", "Adwaita-dark") is what GTK draws with whatever the
// settings say, so it decides before either. Reduce-motion is
// GTK's gtk-enable-animations turned off. Observers hear of every real change of either.
//
// Making one also sets up what every rendered tree relies on: the app-wide style sheet (GTK's own
// focus rectangles off everywhere, so only the app's rings show focus) and the bundled
// symbolic icons of `resources`/icons on the icon theme's path. The focus-ring switch is kept on the
// default screen, where every rendered tree reads it.
//
// One per process, made after GTK is initialised; main thread only.
#pragma once

#include "Platform/Appearance.h"
#include "Platform/CallbackList.h"
#include "Platform/Linux/Ownership.h"

#include <cstdint>
#include <filesystem>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <optional>
#include <string_view>

namespace pelloro {

class GtkAppearance : public Appearance {
public:
    // `resources`: the folder holding icons/ (the bundle's Resources); empty to add no icons.
    explicit GtkAppearance(const std::filesystem::path& resources);
    ~GtkAppearance() override;
    GtkAppearance(const GtkAppearance&) = delete;
    GtkAppearance& operator=(const GtkAppearance&) = delete;

    view::ColorScheme colorScheme() const override;
    bool reduceMotion() const override;
    Subscription observe(std::function<void()> changed) override {
        return observers_.add(std::move(changed));
    }
    void setFocusRingsShown(bool shown) override;
    bool focusRingsShown() const override;

    // The scheme from GTK_THEME (empty when unset), the portal's value (absent when there is no portal)
    // and GTK's own settings.
    static view::ColorScheme schemeFrom(std::optional<std::uint32_t> portalScheme, bool gtkPrefersDark,
                                        const std::string& gtkThemeName,
                                        std::string_view gtkThemeVariable = {});

private:
    void connectPortal();
    void portalFound(Ref<GDBusProxy> proxy);
    void portalChanged(std::optional<std::uint32_t> scheme);
    // Tells observers when the scheme or the motion setting really changed.
    void changed();

    GtkSettings* settings_;
    Ref<GtkCssProvider> styleSheet_;
    Ref<GCancellable> cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    Ref<GDBusProxy> portal_;
    std::optional<std::uint32_t> portalScheme_;
    view::ColorScheme lastScheme_ = view::ColorScheme::light;
    bool lastReduceMotion_ = false;
    CallbackList<> observers_;
    SignalConnection settingSignals_[3];
    SignalConnection portalSignal_;
    WeakPtrFactory<GtkAppearance> weak_{this};
};

} // namespace pelloro
