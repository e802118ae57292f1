// The one GTK container the view renderer builds with, besides GTK's own boxes.
//
// A `ViewBox` does what GTK's widgets lack for the view layer: padding that may be negative (a
// control's ring and click area reaching past its place in the layout), frames with fixed, minimum
// and maximum sizes that place their content by an alignment, layers drawn behind or over the
// content in the content's rectangle, layered stacks, clipping to a shape, painting with cairo, and
// content shown only while the control around it has keyboard focus and focus rings are on. Its
// children may draw outside its allocation; its clip grows to cover them.
//
// Aligned on a baseline (valign GTK_ALIGN_BASELINE, in a horizontal GtkBox), it reports its
// content's first text baseline, or the one its layout sets, so that rows line up an icon with the
// first line of a wrapping text beside it, which GTK's own vertical boxes cannot report.
//
// It has no window of its own, so clicks go to whatever lies under it. Its children are mapped in
// drawing order (layers behind, the content, layers over), so where controls overlap the one drawn on
// top takes the clicks.
#pragma once

#include "Platform/View/View.h"

#include <functional>
#include <gtk/gtk.h>
#include <optional>

namespace pelloro {

struct BoxLayout {
    view::Insets padding{};
    std::optional<double> width{};
    std::optional<double> height{};
    std::optional<double> minWidth{};
    std::optional<double> maxWidth{};
    std::optional<double> minHeight{};
    std::optional<double> maxHeight{};
    // Where main children sit in the box.
    view::Alignment alignment{};
    std::optional<view::ShapeKind> clip{};
    double clipRadius = 0;
    // Where the box's first text baseline lies, in points above its bottom edge; absent: where its
    // content's lies.
    std::optional<double> baselineAboveBottom{};
    // Drawn only while the nearest focusable ancestor has keyboard focus and rings are on.
    bool focusOnly = false;
    // Painted under the children, in the box's own coordinates, with its size.
    std::function<void(cairo_t*, double width, double height)> paint{};
    // How far the painting may reach past the allocation on every side.
    double paintOverflow = 0;
};

enum class ChildRole { main, behind, over };

GType viewBoxType();
GtkWidget* newViewBox(BoxLayout layout);
void viewBoxAdd(GtkWidget* box, GtkWidget* child, ChildRole role = ChildRole::main,
                view::Alignment alignment = {});
// Draws only the main child at `index` (all of them are still measured); absent: all.
void viewBoxShowOnly(GtkWidget* box, std::optional<std::size_t> index);

// The first text baseline of `widget` at `width` (-1: its natural width), from its top edge: a
// label's first line, a vertical stack's first child's, a box's as above; the bottom edge of what
// has no text.
int firstBaseline(GtkWidget* widget, int width);

// Focus rings are on for every window of `widget`'s screen.
bool focusRingsShown(GtkWidget* widget);
bool focusRingsShown(GdkScreen* screen);
void setFocusRingsShown(GdkScreen* screen, bool shown);

} // namespace pelloro
