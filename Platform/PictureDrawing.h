// Draws the square sender pictures that mail notifications carry, as PNG bytes: a logo framed on a
// white rounded tile, or a disc with the sender's initials.
//
//   auto png = drawing.logoTile(logoBytes);        // empty when the bytes are not a picture
//   if (png.empty()) png = drawing.initialsDisc("AB");
//
// Threading: any thread; the drawing holds no state. The real one is
// Platform/Linux/CairoPictureDrawing.h (Cairo, Pango, gdk-pixbuf).
#pragma once

#include <string>
#include <string_view>

namespace pelloro {

class PictureDrawing {
public:
    static constexpr int side = 256;

    virtual ~PictureDrawing() = default;

    // The logo stretched over the square inset by 0.08 of the side, on a white rounded square with a
    // corner radius of 0.22 of the side; empty when `image` is not a picture the system can read.
    virtual std::string logoTile(std::string_view image) const = 0;
    // A disc of #EEE9DF filling the square with `initials` centred on it in semibold #3D4046 at 0.36 of
    // the side; empty only when encoding fails.
    virtual std::string initialsDisc(std::string_view initials) const = 0;
};

} // namespace pelloro
