// How the app's four ordinary windows are made alike: their titles, which of them shows its title
// (only Settings), and the palette their screens draw with.
#pragma once

#include "Platform/ScreenWindow.h"
#include "Platform/View/View.h"

namespace pelloro::WindowStyle {

enum class Kind { settings, about, firstRun, move };

// The window's title ("Pelloro Settings", "About Pelloro", "Welcome to Pelloro", "Move Pelloro to
// Applications") and whether its title bar shows it.
ScreenWindow::Style style(Kind kind);

// A screen as its window draws it: with the window palette, which follows the desktop's light or dark
// look.
view::View content(view::View screen);

} // namespace pelloro::WindowStyle
