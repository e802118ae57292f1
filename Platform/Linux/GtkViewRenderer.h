// Turns a resolved view tree into GTK 3 widgets.
//
// Stacks become `GtkBox`es (layered ones `ViewBox`es), texts `GtkLabel`s, symbols `GtkImage`s with
// symbolic icons, images `GtkImage`s with the icon theme's pictures in a square of their own, buttons
// and toggles `GtkButton`s and `GtkToggleButton`s stripped of the theme's chrome that show their
// style's look at rest or pressed, shapes, canvases and transitions cairo-painted `ViewBox`es,
// modifiers `ViewBox`es around their content. Fonts and colours of texts and symbols go into CSS
// generated for each render. Canvases that animate tick with the frame clock while mapped, and stop
// when unmapped or destroyed; transitions tick only while they move.
//
// Assistive technologies see what the tree's accessibility modifiers say through ATK: the label as
// the name, the hint as the description and the value as an `AtkValue` text, each given to the button
// or toggle the modifiers wrap (however many frames and paddings lie between), else to the element
// itself; a combined element is named by its label, else by its texts joined.
//
// Needs GTK initialised; main thread only.
#pragma once

#include "Platform/View/View.h"

#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pelloro {

// Where one moving drawing (`view::Transition`) stands. Shared by every widget that draws it (a
// button's look at rest and pressed) and carried from one rendering of a place to the next.
struct MotionState {
    double from = 0;
    double target = 0;
    double position = 0;
    // Frame time (µs, GLib's monotonic clock) of the motion's first frame; -1 until it has had one, so
    // a motion starts when it is first drawn, not when its tree was built.
    gint64 start = -1;
    std::function<double(double from, double elapsed)> path{};

    bool moving() const { return position != target; }
};

// The motions of one place's trees (a `GtkViewHost`), by the transitions' ids.
class Motions {
public:
    // The state for a transition of the tree being rendered: the one it had in the last tree, heading
    // on for the same target or setting out from where it stands for a new one; at rest at `target`
    // when the last tree did not have it.
    std::shared_ptr<MotionState> claim(const view::Transition& transition);
    // The tree is rendered: forget the transitions it no longer has.
    void commit();

private:
    std::map<std::string, std::shared_ptr<MotionState>> states_;
    std::map<std::string, std::shared_ptr<MotionState>> claimed_;
};

// Widgets for `resolved` (a tree from `view::resolve`), not yet shown; the caller owns the returned
// floating reference. `motions`, when given, carries transitions on from the place's last tree.
GtkWidget* renderView(const view::View& resolved, Motions* motions = nullptr);

// The button below `top` that `key` presses (a window's Return or Escape), enabled or not; null when
// there is none.
GtkWidget* findKeyButton(GtkWidget* top, view::ButtonKey key);

// The first enabled text field below `top`, of one line or several; null when there is none.
GtkWidget* findTextField(GtkWidget* top);

// The value assistive technologies read for `widget` (a control's `accessibilityValue`); none when
// it has none.
std::optional<std::string> accessibleValue(GtkWidget* widget);

// `color` as CSS writes it: "rgba(241,236,226,1)".
std::string cssColor(view::Rgba color);

// Where the transition `widget` draws stands (what a test watches a switch slide by); nothing when
// `widget` draws none.
std::optional<double> transitionPosition(GtkWidget* widget);

// The CSS class every widget of a rendered tree carries, for the app-wide rules.
inline constexpr const char* viewClass = "pelloro-view";
inline constexpr const char* buttonClass = "pelloro-button";

} // namespace pelloro
