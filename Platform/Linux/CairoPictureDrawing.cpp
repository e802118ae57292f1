/*
 * Draws square pictures and returns them as PNG bytes, or as an empty string when that fails.
 * `logoTile` decodes the image first and makes no surface until that has succeeded; `initialsDisc`
 * needs no decoding and lays out text instead. Both then draw through a cairo context on a fresh
 * surface and end in `png`.
 */
#include "Platform/Linux/CairoPictureDrawing.h"

#include "Platform/Linux/Ownership.h"

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <cmath>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <memory>
#include <pango/pangocairo.h>

namespace pelloro {

namespace {

using Surface = Owned<cairo_surface_t, cairo_surface_destroy>;
using Context = Owned<cairo_t, cairo_destroy>;
using FontDescription = Owned<PangoFontDescription, pango_font_description_free>;

// Fractions of the picture's side: at 256 the corner radius is 56.32, the inset 20.48 and the text
// size 92.16.
constexpr double cornerRatio = 0.22;
constexpr double insetRatio = 0.08;
constexpr double fontRatio = 0.36;

Surface freshSurface() {
    return Surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PictureDrawing::side, PictureDrawing::side));
}

std::string png(cairo_surface_t* surface) {
    std::string bytes;
    cairo_surface_flush(surface);
    const auto status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    // After a failure the bytes gathered so far may be half a picture, so none of them are
    // returned.
    return status == CAIRO_STATUS_SUCCESS ? bytes : std::string();
}

// The radius is used as given and must not exceed half the shorter side.
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Reads the size from the header before any pixel is decoded, refuses a logo larger than the picture
// could use, decodes at the size drawn, and gives up when the budget runs out between pieces.
Ref<GdkPixbuf> decode(std::string_view image, std::chrono::milliseconds budget) {
    auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    bool refused = false;
    connect(loader.get(), "size-prepared", loader.get(),
            [&refused](GdkPixbufLoader* self, gint width, gint height) {
                // This runs inside a write, once the header is known; `refused` carries the
                // verdict out to the loop, which then feeds no more pieces.
                const auto size = PictureDrawing::logoDecodeSize(width, height);
                refused = !size;
                // A size of zero tells the format's module to stop before it allocates anything.
                gdk_pixbuf_loader_set_size(self, size ? size->width : 0, size ? size->height : 0);
            });
    const auto deadline = std::chrono::steady_clock::now() + budget;
    Error error;
    bool written = true;
    // A logo of 40,000 bytes goes in as pieces of 16,384, 16,384 and 7,232.
    for (std::size_t at = 0; written && !refused && at < image.size();
         at += CairoPictureDrawing::decodePiece) {
        // The first piece is written whatever the budget, so a logo that fits in one piece isn't
        // given up by this check. The clock is read only between pieces; one under way is not
        // interrupted.
        if (at > 0 && std::chrono::steady_clock::now() >= deadline)
            refused = true;
        else
            written = gdk_pixbuf_loader_write(
                loader.get(), reinterpret_cast<const guchar*>(image.data() + at),
                std::min(CairoPictureDrawing::decodePiece, image.size() - at), error.out());
    }
    // The loader has to be closed before it is released, also after a failure. GLib wants an unset
    // error, so after a failed write, which has already filled it, null is passed.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written && !refused ? error.out() : nullptr);
    if (!written || !closed || refused)
        return {};
    // The pixbuf belongs to the loader, which goes at the end of this function, so the result
    // takes a reference of its own.
    return Ref<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

} // namespace

std::string CairoPictureDrawing::logoTile(std::string_view image) const {
    if (image.empty())
        return {};
    const auto logo = decode(image, decodeBudget_);
    if (!logo || gdk_pixbuf_get_width(logo.get()) <= 0 || gdk_pixbuf_get_height(logo.get()) <= 0)
        return {};
    auto surface = freshSurface();
    Context cr(cairo_create(surface.get()));
    const double s = side;
    // A new surface is fully transparent, and what lies outside the rounded corners stays so.
    roundedRectangle(cr.get(), 0, 0, s, s, s * cornerRatio);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_fill(cr.get());

    const double inset = s * insetRatio;
    // At 256 this leaves a square of 215.04 for the logo.
    const double inner = s - 2 * inset;
    cairo_save(cr.get());
    // Smoothing can spread the logo's rim while it is scaled; the clip keeps that off the white
    // border.
    cairo_rectangle(cr.get(), inset, inset, inner, inner);
    cairo_clip(cr.get());
    // Moved before scaling, so the inset counts in picture pixels. A decoded logo of 400 × 100 is
    // then scaled by 0.5376 across and 2.1504 down.
    cairo_translate(cr.get(), inset, inset);
    // Stretched to the square: the aspect ratio is not kept.
    cairo_scale(cr.get(), inner / gdk_pixbuf_get_width(logo.get()),
                inner / gdk_pixbuf_get_height(logo.get()));
    gdk_cairo_set_source_pixbuf(cr.get(), logo.get(), 0, 0);
    // The filter belongs to the source pattern, so it can be set only after the pixbuf has become
    // the source.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BEST);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
    return png(surface.get());
}

std::string CairoPictureDrawing::initialsDisc(std::string_view initials) const {
    auto surface = freshSurface();
    Context cr(cairo_create(surface.get()));
    const double s = side;
    cairo_arc(cr.get(), s / 2, s / 2, s / 2, 0, 2 * M_PI);
    cairo_set_source_rgb(cr.get(), 238 / 255.0, 233 / 255.0, 223 / 255.0);
    cairo_fill(cr.get());

    const auto layout = Ref<PangoLayout>::adopt(pango_cairo_create_layout(cr.get()));
    const FontDescription font(pango_font_description_from_string("Sans Semi-Bold"));
    // An absolute size is in pixels here rather than points, so the desktop's font resolution
    // doesn't change it; Pango counts it in units of 1/PANGO_SCALE.
    pango_font_description_set_absolute_size(font.get(), s * fontRatio * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), initials.data(), static_cast<int>(initials.size()));
    PangoRectangle ink{}, logical{};
    // The logical box spans the font's line height and not just the inked shapes, so initials in
    // one font sit at the same height. A box 100 wide in a side of 256 starts at 78, less its own
    // x offset.
    pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
    // Centred by the measured box, as the text's own size says.
    cairo_move_to(cr.get(), (s - logical.width) * 0.5 - logical.x, (s - logical.height) * 0.5 - logical.y);
    cairo_set_source_rgb(cr.get(), 61 / 255.0, 64 / 255.0, 70 / 255.0);
    pango_cairo_show_layout(cr.get(), layout.get());
    return png(surface.get());
}

} // namespace pelloro
