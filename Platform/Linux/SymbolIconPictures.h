// The app's own symbolic icons, drawn from masks rendered when the app was built rather than from
// their SVGs, so that showing them loads no SVG renderer into the process.
//
// The bundle holds Resources/pictures/symbols/NAME/SIZE.png: the icon's body as a mask SIZE device
// pixels square, and for a two-colour icon SIZE.success.png, its glyph. Drawing paints the body in the
// symbol's colour and the glyph over it in the glyph's colour, as the icon theme colours a symbolic
// SVG; without a glyph colour the glyph is cut out of the body. A size the bundle lacks is scaled from
// the nearest larger one. Icons of the desktop's theme are not here: they still go through the theme.
#pragma once

#include "Platform/View/View.h"

#include <cairo.h>
#include <filesystem>
#include <optional>
#include <string>

namespace pelloro {

class SymbolIconPictures {
public:
    // The folder holding one folder of masks per icon (Resources/pictures/symbols); an empty path
    // leaves every icon to the theme.
    static void setFolder(std::filesystem::path folder);
    static const std::filesystem::path& folder();

    // Whether the folder has masks for `iconName`.
    static bool has(const std::string& iconName);

    // Draws `iconName` filling the square of `size` user units at the origin of `cr`, at the pixel
    // density of its target; false when the folder has nothing for it.
    static bool draw(cairo_t* cr, const std::string& iconName, double size, view::Rgba color,
                     std::optional<view::Rgba> glyphColor);
};

} // namespace pelloro
