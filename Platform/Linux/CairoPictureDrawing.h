// `PictureDrawing` with Cairo (the 256 × 256 ARGB surface and PNG encoding), gdk-pixbuf (reading the
// logo in any format it knows) and Pango (the initials in the desktop's sans-serif face).
//
// Threading: any thread; each call draws on a surface of its own.
#pragma once

#include "Platform/PictureDrawing.h"

#include <chrono>

namespace pelloro {

class CairoPictureDrawing final : public PictureDrawing {
public:
    // A logo still not decoded after this long is given up, whatever its format does with its bytes.
    static constexpr std::chrono::milliseconds defaultDecodeBudget{2000};
    // The logo is fed to the decoder in pieces of this many bytes, the budget checked between them.
    static constexpr std::size_t decodePiece = 16 * 1024;

    explicit CairoPictureDrawing(std::chrono::milliseconds decodeBudget = defaultDecodeBudget)
        : decodeBudget_(decodeBudget) {}

    std::string logoTile(std::string_view image) const override;
    std::string initialsDisc(std::string_view initials) const override;

private:
    std::chrono::milliseconds decodeBudget_;
};

} // namespace pelloro
