// `PictureDrawing` with Cairo (the 256 × 256 ARGB surface and PNG encoding), gdk-pixbuf (reading the
// logo in any format it knows) and Pango (the initials in the desktop's sans-serif face).
//
// Threading: any thread; each call draws on a surface of its own.
#pragma once

#include "Platform/PictureDrawing.h"

namespace pelloro {

class CairoPictureDrawing final : public PictureDrawing {
public:
    std::string logoTile(std::string_view image) const override;
    std::string initialsDisc(std::string_view initials) const override;
};

} // namespace pelloro
