// Turns a resolved view tree into GTK 3 widgets.
//
// Stacks become `GtkBox`es (layered ones `ViewBox`es), texts `GtkLabel`s, symbols `GtkImage`s with
// symbolic icons, buttons and toggles `GtkButton`s and `GtkToggleButton`s stripped of the theme's
// chrome that show their style's look at rest or pressed, shapes and canvases cairo-painted
// `ViewBox`es, modifiers `ViewBox`es around their content. Fonts and colours of texts and symbols go
// into CSS generated for each render. Canvases that animate tick with the frame clock while mapped,
// and stop when unmapped or destroyed.
//
// Needs GTK initialised; main thread only.
#pragma once

#include "Platform/View.h"

#include <gtk/gtk.h>

namespace pelloro::gtk {

// Widgets for `resolved` (a tree from `view::resolve`), not yet shown; the caller owns the returned
// floating reference.
GtkWidget* renderView(const view::View& resolved);

// The CSS class every widget of a rendered tree carries, for the app-wide rules.
inline constexpr const char* viewClass = "pelloro-view";
inline constexpr const char* buttonClass = "pelloro-button";

} // namespace pelloro::gtk
