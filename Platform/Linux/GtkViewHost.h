// A `ViewHost` as a GTK widget: the renderer's output for one body, redrawn on every update.
//
// The Linux windows put `widget()` into their GtkWindow. Each update resolves the body in the
// desktop's environment (`Appearance`: colour scheme, reduce-motion), renders it anew and swaps it
// in; the keyboard focus stays on the control at the same place in the new tree, so a switch flipped
// from the keyboard keeps its focus, and a transition under way (a switch sliding) carries on from
// where it stands. A change of the desktop's look updates by itself.
//
// Main thread only.
#pragma once

#include "Platform/Appearance.h"
#include "Platform/Linux/GtkViewRenderer.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/View/ViewHost.h"

#include <gtk/gtk.h>

namespace pelloro {

class GtkViewHost : public ViewHost {
public:
    explicit GtkViewHost(Appearance& appearance);
    ~GtkViewHost() override;
    GtkViewHost(const GtkViewHost&) = delete;
    GtkViewHost& operator=(const GtkViewHost&) = delete;

    void setBody(std::function<view::View()> body) override;
    void update() override;

    GtkWidget* widget() const { return root_.get(); }
    // The tree drawn now, resolved.
    const view::View& shown() const { return shown_; }

private:
    Appearance& appearance_;
    Ref<GtkWidget> root_;
    // Held, so a window destroyed around the host leaves nothing dangling here.
    Ref<GtkWidget> content_;
    std::function<view::View()> body_;
    view::View shown_;
    // Carries a switch's slide on across updates.
    Motions motions_;
    Subscription appearanceChanged_;
};

} // namespace pelloro
