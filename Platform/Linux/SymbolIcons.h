// Which icon draws a symbol name of the view layer.
//
// Screens name symbols the way the design does ("info.circle.fill", "pin", "wifi.slash"); each maps
// to a freedesktop symbolic icon of the icon theme or to one of the small symbolic SVGs shipped in
// Resources/icons, which the app draws from the masks the build renders of them
// (`SymbolIconPictures`), the theme finding the SVG only where the masks are missing. A name
// that is already an icon name ("...-symbolic") is used as it is; any other unknown name draws as
// the theme's missing-image icon, so a gap shows instead of passing unseen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

std::string iconNameForSymbol(std::string_view symbol);

// Every symbol name the table above knows.
std::vector<std::string_view> knownSymbols();

// The icon's size in pixels for a symbol drawn at `fontSize` points.
int iconPixelSize(double fontSize);

} // namespace pelloro
