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
    // `bounds`: the size of the canvas drawn into, from (0, 0).
    explicit CairoPainter(cairo_t* cr, view::Rect bounds = {}) : cr_(cr), bounds_(bounds) {}
    void fill(const view::Outline& outline, view::Rgba color) override;
    void stroke(const view::Outline& outline, view::Rgba color, double lineWidth, bool roundCaps) override;
    void fillGradient(const view::Rect& rect, const std::vector<view::GradientStop>& stops,
                      view::Blend blend) override;
    view::Rect bounds() const override { return bounds_; }

    // A shape of the view layer filling `bounds`: its shadow, fill and inside stroke.
    void drawShape(const view::Shape& shape, view::Rect bounds);

private:
    cairo_t* cr_;
    view::Rect bounds_;
};

} // namespace pelloro
