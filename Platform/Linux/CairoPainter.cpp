/*
 * Turns the view layer's outlines into cairo paths and paints them on a context that the painter
 * borrows and never destroys. `fill` and `stroke` share one order: clear the current path, add the
 * outline, set the colour, paint. They leave colour, line width and cap on the context, so each
 * call sets what it needs, while `fillGradient` restores the context after itself.
 */
#include "Platform/Linux/CairoPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelloro {

using view::Outline;
using view::Rect;
using view::Rgba;
using view::ShapeKind;

namespace {

constexpr double pi = std::numbers::pi;

void roundedRectangle(cairo_t* cr, const Rect& r, double radius) {
    // Beyond half the shorter side the corner arcs would overlap: a 100 × 20 box asked for a
    // radius of 30 gets 10.
    radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
    // Without a new sub-path cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    // Cairo joins each arc to the end of the one before, so these four quarter turns, clockwise
    // from the top right corner, draw the straight sides as well.
    cairo_arc(cr, r.x + r.width - radius, r.y + radius, radius, -pi / 2, 0);
    cairo_arc(cr, r.x + r.width - radius, r.y + r.height - radius, radius, 0, pi / 2);
    cairo_arc(cr, r.x + radius, r.y + r.height - radius, radius, pi / 2, pi);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// Whether nothing within `rect` can reach a pixel being drawn now. A canvas redrawn in part still
// draws every shape it has, and most lie wholly outside that part; cairo would build and clip each.
bool outsideClip(cairo_t* cr, const Rect& rect) {
    double left = 0, top = 0, right = 0, bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    // An antialiased edge reaches into the next pixel.
    constexpr double edge = 1;
    // With a clip from 0 to 100, a shape starting at x = 101 is skipped, while one at 100.5 is
    // drawn because 99.5 is still inside.
    return rect.x - edge >= right || rect.y - edge >= bottom || rect.x + rect.width + edge <= left ||
           rect.y + rect.height + edge <= top;
}

} // namespace

void setColor(cairo_t* cr, Rgba color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void addOutline(cairo_t* cr, const Outline& outline) {
    const Rect& r = outline.rect;
    if (r.width <= 0 || r.height <= 0)
        return;
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // The path stores points already turned, so the restore at the end undoes the rotation for
    // later drawing but not for this outline.
    cairo_save(cr);
    // Turning about the centre; cairo's angles already run clockwise on screen.
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, outline.rotation);
    cairo_translate(cr, -cx, -cy);
    switch (outline.kind) {
    case ShapeKind::rectangle:
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        break;
    case ShapeKind::roundedRectangle:
        roundedRectangle(cr, r, outline.cornerRadius);
        break;
    case ShapeKind::capsule:
        roundedRectangle(cr, r, std::min(r.width, r.height) / 2);
        break;
    case ShapeKind::circle: {
        const double radius = std::min(r.width, r.height) / 2;
        // The trim counts clockwise from three o'clock: 0.25 to 0.5 is the quarter from the bottom
        // to the left. An empty or reversed range adds nothing.
        const double from = std::clamp(outline.trimFrom, 0.0, 1.0), to = std::clamp(outline.trimTo, 0.0, 1.0);
        cairo_new_sub_path(cr);
        if (from <= 0 && to >= 1) {
            cairo_arc(cr, cx, cy, radius, 0, 2 * pi);
            cairo_close_path(cr);
        } else if (to > from) {
            cairo_arc(cr, cx, cy, radius, 2 * pi * from, 2 * pi * to);
        }
        break;
    }
    }
    cairo_restore(cr);
}

void CairoPainter::fill(const Outline& outline, Rgba color) {
    if (outsideClip(cr_, outline.rect))
        return;
    cairo_new_path(cr_);
    addOutline(cr_, outline);
    setColor(cr_, color);
    cairo_fill(cr_);
}

void CairoPainter::stroke(const Outline& outline, Rgba color, double lineWidth, bool roundCaps) {
    // No clip test here, since a wide line can reach further past its outline than the one pixel
    // that test allows.
    cairo_new_path(cr_);
    addOutline(cr_, outline);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_cap(cr_, roundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
}

void CairoPainter::fillGradient(const Rect& rect, const std::vector<view::GradientStop>& stops,
                                view::Blend blend) {
    if (rect.width <= 0 || rect.height <= 0 || stops.empty() || outsideClip(cr_, rect))
        return;
    // Both ends share one y, so the colour changes only from left to right, with location 0 at the
    // left edge.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(rect.x, 0, rect.x + rect.width, 0);
    for (const auto& stop : stops)
        cairo_pattern_add_color_stop_rgba(gradient, std::clamp(stop.location, 0.0, 1.0), stop.color.red,
                                          stop.color.green, stop.color.blue, stop.color.alpha);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_set_source(cr_, gradient);
    cairo_set_operator(cr_, blend == view::Blend::add ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER);
    cairo_fill(cr_);
    // Brings back the old operator, or an additive gradient would make later fills additive too.
    cairo_restore(cr_);
    cairo_pattern_destroy(gradient);
}

void CairoPainter::drawShape(const view::Shape& shape, Rect bounds) {
    view::drawShape(*this, shape, bounds);
}

} // namespace pelloro
