// A canvas redrawn in part: what the painter draws inside the part is exactly what a whole drawing
// puts there, whichever shapes it passes over because they lie outside.
#include "Platform/Linux/CairoPainter.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

using view::GradientStop;
using view::Outline;
using view::Rect;
using view::Rgba;
using view::ShapeKind;

// Draws a handful of small scenes on a 40 by 40 image, once whole and once behind a clip, and
// compares the two results pixel by pixel inside the clipped square. A scene is a callback that
// receives the painter, so the same code runs with and without the clip. Each call to drawn()
// makes its own surface and copies its pixels out, so nothing carries over between the two
// drawings.
constexpr int side = 40;

// The pixels of a `side`-square picture drawn by `draw`, clipped to `part` when given.
std::vector<std::uint32_t> drawn(const std::function<void(CairoPainter&)>& draw, std::optional<Rect> part) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    // The clip is set before the painter is built, so it is already in force on the context the
    // painter receives. The bounds passed to the painter stay the full square either way.
    if (part) {
        cairo_rectangle(cr, part->x, part->y, part->width, part->height);
        cairo_clip(cr);
    }
    CairoPainter painter(cr, {0, 0, side, side});
    draw(painter);
    cairo_destroy(cr);
    // Cairo may hold drawing back until a flush, so this must come before the bytes are read
    // directly.
    cairo_surface_flush(surface);
    std::vector<std::uint32_t> pixels;
    // Rows may be padded, so each one is found by the stride and not by 4 * side.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x));
    // The surface owns the bytes behind data, so it goes only after they are copied.
    cairo_surface_destroy(surface);
    return pixels;
}

TEST(CairoPainter, APartRedrawnHoldsWhatTheWholeDrawingPutsThere) {
    const Rect part{10, 10, 6, 6};
    const Rgba grey{0.5, 0.5, 0.5, 1};
    struct Row {
        const char* name;
        std::function<void(CairoPainter&)> draw;
    };
    for (const auto& row : std::vector<Row>{
             {"an edge half a pixel into the part",
              [&](CairoPainter& p) {
                  // Column 10 spans 10 to 11 and is half covered by an edge at 10.5, so the shape
                  // may not be skipped.
                  p.fill({.rect = {0, 0, 10.5, 10.5}}, grey);
              }},
             {"an edge half a pixel short of the part",
              [&](CairoPainter& p) {
                  p.fill({.rect = {0, 0, 9.5, 9.5}}, grey);
              }},
             {"a rounded bar across it",
              [&](CairoPainter& p) {
                  p.fill({.kind = ShapeKind::roundedRectangle, .rect = {2, 12.3, 30, 3}, .cornerRadius = 1.5},
                         grey);
              }},
             {"a circle beside it and one over it",
              [&](CairoPainter& p) {
                  p.fill({.kind = ShapeKind::circle, .rect = {20, 20, 10, 10}}, grey);
                  p.fill({.kind = ShapeKind::circle, .rect = {8, 8, 10, 10}}, grey);
              }},
             {"a band of light reaching into it",
              [&](CairoPainter& p) {
                  p.fill({.rect = {0, 0, side, side}}, Rgba{0.9, 0.9, 0.9, 1});
                  // The band runs from -20 to 10.4, so it touches only the first 0.4 of column 10.
                  p.fillGradient({-20, 0, 30.4, side},
                                 {GradientStop{0, {1, 1, 1, 0}}, GradientStop{1, {1, 1, 1, 0.55}}},
                                 view::Blend::add);
              }},
         }) {
        SCOPED_TRACE(row.name);
        const auto whole = drawn(row.draw, std::nullopt);
        const auto inPart = drawn(row.draw, part);
        // Covers 10 to 15 both ways. Both vectors hold the full picture, so one index serves both.
        for (int y = int(part.y); y < int(part.y + part.height); ++y)
            for (int x = int(part.x); x < int(part.x + part.width); ++x)
                ASSERT_EQ(inPart[y * side + x], whole[y * side + x]) << "pixel " << x << "," << y;
    }
}

} // namespace
} // namespace pelloro
