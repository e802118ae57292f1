// The view layer's `Painter` on a cairo context: shapes, strokes and arcs for the renderer's shapes
// and canvases.
#pragma once

#include "Platform/View/View.h"

#include <cairo.h>

namespace pelloro {

// Adds `outline` as a closed path (or an open arc when trimmed) to `cr`.
void addOutline(cairo_t* cr, const view::Outline& outline);
void setColor(cairo_t* cr, view::Rgba color);

class CairoPainter : public view::Painter {
public:
    explicit CairoPainter(cairo_t* cr) : cr_(cr) {}
    void fill(const view::Outline& outline, view::Rgba color) override;
    void stroke(const view::Outline& outline, view::Rgba color, double lineWidth, bool roundCaps) override;

    // A shape of the view layer filling `bounds`: its shadow, fill and inside stroke.
    void drawShape(const view::Shape& shape, view::Rect bounds);

private:
    cairo_t* cr_;
};

} // namespace pelloro
