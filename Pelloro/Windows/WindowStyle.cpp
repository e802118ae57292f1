/*
 * Picks a window's title and title-bar visibility by kind and wraps its screen in the window
 * palette; `WindowHost::make` uses both.
 */
#include "Pelloro/Windows/WindowStyle.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro::WindowStyle {

ScreenWindow::Style style(Kind kind) {
    switch (kind) {
    case Kind::settings:
        return {"Pelloro Settings", true};
    case Kind::about:
        return {"About Pelloro", false};
    case Kind::firstRun:
        return {"Welcome to Pelloro", false};
    case Kind::move:
        return {"Move Pelloro to Applications", false};
    }
    // Reached only by a value outside `Kind`.
    return {"Pelloro", false};
}

view::View content(view::View screen) {
    return withPalette(std::move(screen), Palette::window());
}

} // namespace pelloro::WindowStyle
