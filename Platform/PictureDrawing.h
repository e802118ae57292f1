// Draws the square sender pictures that mail notifications carry, as PNG bytes: a logo framed on a
// white rounded tile, or a disc with the sender's initials.
//
//   auto png = drawing.logoTile(logoBytes);        // empty when the bytes are not a picture
//   if (png.empty()) png = drawing.initialsDisc("AB");
//
// Threading: any thread; the drawing holds no state. The real one is
// Platform/Linux/CairoPictureDrawing.h (Cairo, Pango, gdk-pixbuf).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

class PictureDrawing {
public:
    static constexpr int side = 256;
    // A logo's header claiming more than this is refused before any pixel is decoded: a few kilobytes
    // of compressed zeros can claim gigabytes of pixels.
    static constexpr int largestLogoSide = 4096;
    static constexpr std::int64_t largestLogoPixels = 2048 * 2048;

    struct Size {
        int width = 0;
        int height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    // The size to decode a logo of the size its header claims at: no larger than the picture draws it;
    // none when the logo is refused.
    static constexpr std::optional<Size> logoDecodeSize(int width, int height) {
        if (width <= 0 || height <= 0 || width > largestLogoSide || height > largestLogoSide ||
            std::int64_t{width} * height > largestLogoPixels)
            return std::nullopt;
        return Size{std::min(width, side), std::min(height, side)};
    }

    virtual ~PictureDrawing() = default;

    // The logo stretched over the square inset by 0.08 of the side, on a white rounded square with a
    // corner radius of 0.22 of the side; empty when `image` is not a picture the system can read, is
    // refused by `logoDecodeSize`, or takes too long to decode.
    virtual std::string logoTile(std::string_view image) const = 0;
    // A disc of #EEE9DF filling the square with `initials` centred on it in semibold #3D4046 at 0.36 of
    // the side; empty only when encoding fails.
    virtual std::string initialsDisc(std::string_view initials) const = 0;
};

} // namespace pelloro
