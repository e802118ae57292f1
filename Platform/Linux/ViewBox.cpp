/*
 * A GTK container that lays its children over one another in a padded, optionally size-limited
 * frame, with layers behind and over the main ones. GTK drives it through the class functions:
 * measure answers the size requests, sizeAllocate places the main children and then fits the
 * layers to them, and draw paints in role order. Measuring, allocation and baselines share the
 * frame arithmetic, so a change for one has to hold for the others. The state is a C++ object
 * inside the GObject instance, built and destroyed by hand. Whether focus rings show is a flag
 * kept on the GdkScreen.
 */
#include "Platform/Linux/ViewBox.h"

#include "Platform/Linux/CairoPainter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace pelloro {

namespace {

using view::HAlign;
using view::VAlign;

constexpr const char* ringsKey = "pelloro-focus-rings";

struct BoxChild {
    GtkWidget* widget;
    ChildRole role;
    view::Alignment alignment;
};

struct BoxState {
    BoxLayout layout;
    std::vector<BoxChild> children;
    // Position among the main children in the order added, hidden ones counted; none draws them
    // all.
    std::optional<std::size_t> shownOnly;
};

// GObject casts between the instance and its parent type, so the GtkContainer must stay the first
// member.
struct PelloroViewBox {
    GtkContainer parent;
    BoxState state;
};

struct PelloroViewBoxClass {
    GtkContainerClass parentClass;
};

GtkContainerClass* parentClass = nullptr;

BoxState& stateOf(gpointer widget) {
    return reinterpret_cast<PelloroViewBox*>(widget)->state;
}

int points(double value) {
    return static_cast<int>(std::lround(value));
}

bool horizontalAxis(GtkOrientation orientation) {
    return orientation == GTK_ORIENTATION_HORIZONTAL;
}

double paddingAlong(const view::Insets& padding, bool horizontal) {
    return horizontal ? padding.leading + padding.trailing : padding.top + padding.bottom;
}

std::optional<double> fixedAlong(const BoxLayout& layout, bool horizontal) {
    return horizontal ? layout.width : layout.height;
}

// The size a box of this layout takes for `offered` along one axis.
double frameSize(const BoxLayout& layout, bool horizontal, double offered) {
    // A fixed size wins over both the offer and the maximum; an offer of 300 with a maximum of 200
    // gives 200. The minimum plays no part here, it raises the request in measure instead.
    if (auto fixed = fixedAlong(layout, horizontal))
        return *fixed;
    double size = offered;
    if (auto high = horizontal ? layout.maxWidth : layout.maxHeight)
        size = std::min(size, *high);
    return size;
}

// The cross size the main children are measured at when the box is `forSize` across.
int childCrossSize(const BoxLayout& layout, bool crossHorizontal, int forSize) {
    // A negative size is GTK's sign for no constraint and is passed on as -1, unless a fixed size
    // settles the matter. Given 200 across with 12 of padding on each side, the children are
    // measured at 176.
    if (forSize < 0 && !fixedAlong(layout, crossHorizontal))
        return -1;
    const double across = frameSize(layout, crossHorizontal, forSize < 0 ? 0 : forSize);
    return std::max(0, points(across - paddingAlong(layout.padding, crossHorizontal)));
}

void measureChild(GtkWidget* child, GtkOrientation orientation, int forSize, int* minimum, int* natural) {
    if (horizontalAxis(orientation)) {
        if (forSize < 0)
            gtk_widget_get_preferred_width(child, minimum, natural);
        else
            gtk_widget_get_preferred_width_for_height(child, forSize, minimum, natural);
    } else {
        if (forSize < 0)
            gtk_widget_get_preferred_height(child, minimum, natural);
        else
            gtk_widget_get_preferred_height_for_width(child, forSize, minimum, natural);
    }
}

void measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural) {
    const auto& state = stateOf(widget);
    const auto& layout = state.layout;
    const bool horizontal = horizontalAxis(orientation);
    // A fixed size is the whole answer: padding and children add nothing to it, and minimum equals
    // natural so that a parent has no smaller size to choose.
    if (auto fixed = fixedAlong(layout, horizontal)) {
        *minimum = *natural = std::max(0, points(*fixed));
        return;
    }
    const int childFor = childCrossSize(layout, !horizontal, forSize);
    int childMin = 0, childNat = 0;
    // The children lie over one another, so the box needs the largest of them, not the sum. Layers
    // are left out because they adapt to the main children.
    for (const auto& child : state.children) {
        if (child.role != ChildRole::main || !gtk_widget_get_visible(child.widget))
            continue;
        int m = 0, n = 0;
        measureChild(child.widget, orientation, childFor, &m, &n);
        childMin = std::max(childMin, m);
        childNat = std::max(childNat, n);
    }
    const double padding = paddingAlong(layout.padding, horizontal);
    double low = std::max(0.0, childMin + padding);
    double high = std::max(0.0, childNat + padding);
    // The minimum is applied before the maximum, so the maximum wins if they conflict. A child
    // asking for 40 to 100 with 16 of padding gives 56 to 116; a maximum of 90 makes that 56 to
    // 90. An infinite maximum sets no bound here and means expansion in computeExpand.
    if (auto bound = horizontal ? layout.minWidth : layout.minHeight) {
        low = std::max(low, *bound);
        high = std::max(high, *bound);
    }
    if (auto bound = horizontal ? layout.maxWidth : layout.maxHeight; bound && std::isfinite(*bound)) {
        low = std::min(low, *bound);
        high = std::min(high, *bound);
    }
    *minimum = points(low);
    *natural = std::max(*minimum, points(high));
}

void preferredWidth(GtkWidget* widget, int* minimum, int* natural) {
    measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, minimum, natural);
}
void preferredHeight(GtkWidget* widget, int* minimum, int* natural) {
    measure(widget, GTK_ORIENTATION_VERTICAL, -1, minimum, natural);
}
void preferredHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural) {
    measure(widget, GTK_ORIENTATION_VERTICAL, width, minimum, natural);
}
void preferredWidthForHeight(GtkWidget* widget, int height, int* minimum, int* natural) {
    measure(widget, GTK_ORIENTATION_HORIZONTAL, height, minimum, natural);
}

// The same for every box: GTK settles the width first and then asks for the height at that width,
// the order placement and boxBaseline follow as well.
GtkSizeRequestMode requestMode(GtkWidget*) {
    return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// The free space is negative when the child is larger than its area; centred, it then sticks out
// by half on both sides: -10 gives -5.
double offset(double free, bool start, bool end) {
    if (start)
        return 0;
    if (end)
        return free;
    return free / 2;
}

// Where `child` goes in `area`: an expanding child fills it, others take their natural size (never
// below their minimum) and sit by `alignment`.
GtkAllocation placement(GtkWidget* child, const GdkRectangle& area, view::Alignment alignment) {
    // An expanding child with a minimum of 50 still gets 50 in a room of 40. One with a natural
    // width of 80 that doesn't expand gets 60 in a room of 60, and 50 in a room of 40.
    int minWidth = 0, natWidth = 0;
    gtk_widget_get_preferred_width(child, &minWidth, &natWidth);
    int width = gtk_widget_compute_expand(child, GTK_ORIENTATION_HORIZONTAL)
                    ? std::max(area.width, minWidth)
                    : std::max(minWidth, std::min(natWidth, area.width));
    int minHeight = 0, natHeight = 0;
    gtk_widget_get_preferred_height_for_width(child, width, &minHeight, &natHeight);
    int height = gtk_widget_compute_expand(child, GTK_ORIENTATION_VERTICAL)
                     ? std::max(area.height, minHeight)
                     : std::max(minHeight, std::min(natHeight, area.height));
    GtkAllocation allocation;
    allocation.x = area.x + points(offset(area.width - width, alignment.horizontal == HAlign::leading,
                                          alignment.horizontal == HAlign::trailing));
    allocation.y = area.y + points(offset(area.height - height,
                                          alignment.vertical == VAlign::top ||
                                              alignment.vertical == VAlign::firstBaseline,
                                          alignment.vertical == VAlign::bottom));
    allocation.width = width;
    allocation.height = height;
    return allocation;
}

GtkAllocation place(GtkWidget* child, const GdkRectangle& area, view::Alignment alignment) {
    GtkAllocation allocation = placement(child, area, alignment);
    gtk_widget_size_allocate(child, &allocation);
    return allocation;
}

// The frame's own rectangle within `allocation`, less the padding: where main children go.
GdkRectangle innerArea(const BoxLayout& layout, const GtkAllocation& allocation) {
    // An allocation 300 wide at x 0 with a maximum width of 200, centred, and 10 of padding on
    // each side gives a frame at 50 and an inner area from 60, 180 wide. A fixed frame larger than
    // the allocation overhangs it instead of shrinking.
    const double frameWidth = frameSize(layout, true, allocation.width);
    const double frameHeight = frameSize(layout, false, allocation.height);
    GdkRectangle inner;
    inner.x = allocation.x +
              points(offset(allocation.width - frameWidth, layout.alignment.horizontal == HAlign::leading,
                            layout.alignment.horizontal == HAlign::trailing) +
                     layout.padding.leading);
    inner.y = allocation.y +
              points(offset(allocation.height - frameHeight, layout.alignment.vertical == VAlign::top,
                            layout.alignment.vertical == VAlign::bottom) +
                     layout.padding.top);
    inner.width = std::max(0, points(frameWidth - paddingAlong(layout.padding, true)));
    inner.height = std::max(0, points(frameHeight - paddingAlong(layout.padding, false)));
    return inner;
}

// The box's first baseline at `width` when it is given its natural height there.
int boxBaseline(GtkWidget* widget, int width) {
    const auto& state = stateOf(widget);
    const auto& layout = state.layout;
    int minimum = 0, natural = 0;
    measure(widget, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural);
    if (layout.baselineAboveBottom)
        return natural - points(*layout.baselineAboveBottom);
    // The first visible main child decides. It goes through placement rather than place, so that
    // asking for a baseline moves nothing. For nested boxes firstBaseline comes back to this
    // function.
    for (const auto& child : state.children) {
        if (child.role != ChildRole::main || !gtk_widget_get_visible(child.widget))
            continue;
        // Laid out as `sizeAllocate` would lay it out.
        const GdkRectangle inner = innerArea(layout, {0, 0, width, natural});
        const GtkAllocation placed = placement(child.widget, inner, layout.alignment);
        return placed.y + firstBaseline(child.widget, placed.width);
    }
    return natural;
}

void preferredHeightAndBaselineForWidth(GtkWidget* widget, int width, int* minimum, int* natural,
                                        int* minimumBaseline, int* naturalBaseline) {
    measure(widget, GTK_ORIENTATION_VERTICAL, width, minimum, natural);
    // GTK keeps a baseline only for widgets aligned on one; measuring it for the others is waste.
    int baseline = -1;
    if (gtk_widget_get_valign_with_baseline(widget) == GTK_ALIGN_BASELINE)
        baseline = boxBaseline(widget, width < 0 ? *natural : width);
    // Either pointer may be null if the caller wants no baseline; -1 stands for having none.
    if (minimumBaseline)
        *minimumBaseline = baseline;
    if (naturalBaseline)
        *naturalBaseline = baseline;
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* given) {
    auto& state = stateOf(widget);
    const auto& layout = state.layout;
    // Aligned on a baseline, GTK hands the whole row's height and where the baseline lies in it; the
    // box takes its natural height with its own baseline there.
    GtkAllocation adjusted = *given;
    if (const int baseline = gtk_widget_get_allocated_baseline(widget);
        baseline >= 0 && gtk_widget_get_valign_with_baseline(widget) == GTK_ALIGN_BASELINE) {
        int minimum = 0, natural = 0;
        measure(widget, GTK_ORIENTATION_VERTICAL, given->width, &minimum, &natural);
        // A row baseline at 30 and an own one at 18 move the box down by 12.
        adjusted.y += baseline - boxBaseline(widget, given->width);
        adjusted.height = natural;
    }
    GtkAllocation* allocation = &adjusted;
    gtk_widget_set_allocation(widget, allocation);

    const GdkRectangle inner = innerArea(layout, *allocation);
    std::optional<GdkRectangle> content;
    // Each visible main child is offered the same inner area, and content gathers the space they
    // really took. Layers wait for a second loop because their area is known only after that.
    for (const auto& child : state.children) {
        if (child.role != ChildRole::main || !gtk_widget_get_visible(child.widget))
            continue;
        GtkAllocation placed = place(child.widget, inner, layout.alignment);
        if (content)
            gdk_rectangle_union(&*content, &placed, &*content);
        else
            content = placed;
    }
    // Layers take the content's rectangle, like a background fitted to what it is behind.
    const GdkRectangle layerArea = content.value_or(inner);
    for (const auto& child : state.children)
        if (child.role != ChildRole::main && gtk_widget_get_visible(child.widget))
            place(child.widget, layerArea, child.alignment);

    // GTK redraws within the clip, so painting beyond the allocation and the children's own
    // overflow must be part of it. An overflow of 2.3 rounds up to 3 and widens the clip by 6. The
    // children's clips are up to date only once they have been allocated, which is why this comes
    // last.
    GdkRectangle clip = *allocation;
    if (layout.paintOverflow > 0) {
        const int overflow = static_cast<int>(std::ceil(layout.paintOverflow));
        clip.x -= overflow;
        clip.y -= overflow;
        clip.width += 2 * overflow;
        clip.height += 2 * overflow;
    }
    for (const auto& child : state.children) {
        if (!gtk_widget_get_visible(child.widget))
            continue;
        GtkAllocation childClip;
        gtk_widget_get_clip(child.widget, &childClip);
        gdk_rectangle_union(&clip, &childClip, &clip);
    }
    gtk_widget_set_clip(widget, &clip);
}

GtkWidget* focusableAncestor(GtkWidget* widget) {
    for (GtkWidget* w = gtk_widget_get_parent(widget); w; w = gtk_widget_get_parent(w))
        if (gtk_widget_get_can_focus(w))
            return w;
    return nullptr;
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
    auto& state = stateOf(widget);
    const auto& layout = state.layout;
    // A focusOnly box is a ring inside a control: unless the nearest focusable ancestor has the
    // focus and rings are switched on, neither its paint nor its children are drawn. It keeps its
    // size either way, so the layout doesn't jump.
    if (layout.focusOnly) {
        GtkWidget* control = focusableAncestor(widget);
        if (!control || !gtk_widget_has_focus(control) || !focusRingsShown(widget))
            return FALSE;
    }
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    cairo_save(cr);
    // The clip stays in force for the paint and all children until the last restore, while the
    // inner save keeps what the paint function changes from reaching the children.
    if (layout.clip) {
        addOutline(cr, {.kind = *layout.clip,
                        .rect = {0, 0, double(allocation.width), double(allocation.height)},
                        .cornerRadius = layout.clipRadius});
        cairo_clip(cr);
    }
    if (layout.paint) {
        cairo_save(cr);
        layout.paint(cr, allocation.width, allocation.height);
        cairo_restore(cr);
    }
    auto drawRole = [&](ChildRole role) {
        std::size_t mainIndex = 0;
        for (const auto& child : state.children) {
            if (child.role != role)
                continue;
            // With shownOnly at 1 the second main child is drawn alone between the layers. The
            // index advances for undrawn children too, so it stays tied to the order of adding.
            const bool shown = role != ChildRole::main || !state.shownOnly || *state.shownOnly == mainIndex;
            if (role == ChildRole::main)
                ++mainIndex;
            if (shown)
                gtk_container_propagate_draw(GTK_CONTAINER(widget), child.widget, cr);
        }
    };
    drawRole(ChildRole::behind);
    drawRole(ChildRole::main);
    drawRole(ChildRole::over);
    cairo_restore(cr);
    return FALSE;
}

void computeExpand(GtkWidget* widget, gboolean* hexpand, gboolean* vexpand) {
    const auto& state = stateOf(widget);
    const auto& layout = state.layout;
    auto along = [&](bool horizontal) -> gboolean {
        // The order decides: a fixed size never expands, an infinite maximum does so whatever the
        // children want, and otherwise one main child that wants room is enough. Layers have no
        // say. Hidden children need no test, as gtk_widget_compute_expand answers false for them.
        if (fixedAlong(layout, horizontal))
            return FALSE;
        if (auto high = horizontal ? layout.maxWidth : layout.maxHeight; high && std::isinf(*high))
            return TRUE;
        for (const auto& child : state.children)
            if (child.role == ChildRole::main &&
                gtk_widget_compute_expand(child.widget,
                                          horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL))
                return TRUE;
        return FALSE;
    };
    *hexpand = along(true);
    *vexpand = along(false);
}

void add(GtkContainer* container, GtkWidget* child) {
    viewBoxAdd(GTK_WIDGET(container), child);
}

void remove(GtkContainer* container, GtkWidget* child) {
    auto& children = stateOf(container).children;
    auto found =
        std::find_if(children.begin(), children.end(), [&](const BoxChild& c) { return c.widget == child; });
    if (found == children.end())
        return;
    // Read before unparenting, which drops the box's reference and may destroy the child. Taking
    // out a hidden child changes no size, so it needs no new layout.
    const bool wasVisible = gtk_widget_get_visible(child);
    gtk_widget_unparent(child);
    children.erase(found);
    if (wasVisible)
        gtk_widget_queue_resize(GTK_WIDGET(container));
}

void forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
    // In drawing order: GTK maps children in this order, and a child mapped later takes the clicks
    // where it lies over an earlier one, as it is drawn over it. The callback may remove children
    // (destroying the box does), so walk a copy.
    std::vector<GtkWidget*> widgets;
    for (auto role : {ChildRole::behind, ChildRole::main, ChildRole::over})
        for (const auto& child : stateOf(container).children)
            if (child.role == role)
                widgets.push_back(child.widget);
    for (auto child : widgets)
        callback(child, data);
}

GType childType(GtkContainer*) {
    return GTK_TYPE_WIDGET;
}

void finalize(GObject* object) {
    // GObject knows nothing of the C++ state, so its destructor is called by hand, matching the
    // construction in instanceInit. The parent's finalize comes last, as it takes down the base
    // the state sits on.
    stateOf(object).~BoxState();
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

void classInit(gpointer klass, gpointer) {
    parentClass = GTK_CONTAINER_CLASS(g_type_class_peek_parent(klass));
    auto objectClass = G_OBJECT_CLASS(klass);
    objectClass->finalize = finalize;
    auto widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->get_request_mode = requestMode;
    widgetClass->get_preferred_width = preferredWidth;
    widgetClass->get_preferred_height = preferredHeight;
    widgetClass->get_preferred_height_for_width = preferredHeightForWidth;
    widgetClass->get_preferred_width_for_height = preferredWidthForHeight;
    widgetClass->get_preferred_height_and_baseline_for_width = preferredHeightAndBaselineForWidth;
    widgetClass->size_allocate = sizeAllocate;
    widgetClass->draw = draw;
    widgetClass->compute_expand = computeExpand;
    auto containerClass = GTK_CONTAINER_CLASS(klass);
    containerClass->add = add;
    containerClass->remove = remove;
    containerClass->forall = forall;
    containerClass->child_type = childType;
}

void instanceInit(GTypeInstance* instance, gpointer) {
    // GObject hands over zeroed memory in which no constructor has run, so the state is built in
    // place before anything reads it.
    new (&reinterpret_cast<PelloroViewBox*>(instance)->state) BoxState();
    // Without a window of its own the box draws on its parent's, and its allocation is in that
    // window's coordinates, which is why innerArea starts from the allocation's x and y.
    gtk_widget_set_has_window(GTK_WIDGET(instance), FALSE);
}

} // namespace

GType viewBoxType() {
    static const GType type =
        g_type_register_static_simple(GTK_TYPE_CONTAINER, "PelloroViewBox", sizeof(PelloroViewBoxClass),
                                      classInit, sizeof(PelloroViewBox), instanceInit, GTypeFlags(0));
    return type;
}

GtkWidget* newViewBox(BoxLayout layout) {
    GtkWidget* box = GTK_WIDGET(g_object_new(viewBoxType(), nullptr));
    stateOf(box).layout = std::move(layout);
    // GTK assumes a new widget expands in neither direction until told to look again; a frame that
    // takes all the room offered does.
    gtk_widget_queue_compute_expand(box);
    return box;
}

void viewBoxAdd(GtkWidget* box, GtkWidget* child, ChildRole role, view::Alignment alignment) {
    stateOf(box).children.push_back({child, role, alignment});
    // Takes over a floating reference, so the box holds the child until remove unparents it.
    gtk_widget_set_parent(child, box);
    gtk_widget_queue_compute_expand(box);
}

void viewBoxShowOnly(GtkWidget* box, std::optional<std::size_t> index) {
    auto& state = stateOf(box);
    if (state.shownOnly == index)
        return;
    state.shownOnly = index;
    // Only drawing changes: the undrawn children are still measured and placed, so the box keeps
    // the size of its largest and needs no resize.
    gtk_widget_queue_draw(box);
}

int firstBaseline(GtkWidget* widget, int width) {
    if (width < 0) {
        int minimum = 0;
        gtk_widget_get_preferred_width(widget, &minimum, &width);
    }
    // Tested first because a view box is neither a GtkBox nor a GtkBin and would otherwise fall
    // through to its bottom edge.
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, viewBoxType()))
        return boxBaseline(widget, width);
    const bool box = GTK_IS_BOX(widget);
    const bool vertical =
        box && gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_VERTICAL;
    if (GTK_IS_LABEL(widget) || (box && !vertical)) {
        // Asked directly: GTK hands on a widget's baseline only when the widget is aligned on it.
        int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
        GTK_WIDGET_GET_CLASS(widget)->get_preferred_height_and_baseline_for_width(
            widget, width, &minimum, &natural, &minimumBaseline, &naturalBaseline);
        if (naturalBaseline >= 0)
            return naturalBaseline;
    } else if (vertical) {
        // The first child sits at the top of a vertical stack.
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        GtkWidget* first = nullptr;
        for (GList* item = children; item && !first; item = item->next)
            if (gtk_widget_get_visible(GTK_WIDGET(item->data)))
                first = GTK_WIDGET(item->data);
        g_list_free(children);
        if (first)
            return firstBaseline(first, width);
    } else if (GTK_IS_BIN(widget)) {
        // The renderer's buttons have no chrome around their look.
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child && gtk_widget_get_visible(child))
            return firstBaseline(child, width);
    }
    // The bottom edge is the baseline for whatever gave none above, so a picture stands on the
    // line of the text next to it.
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height_for_width(widget, width, &minimum, &natural);
    return natural;
}

bool focusRingsShown(GtkWidget* widget) {
    return focusRingsShown(gtk_widget_get_screen(widget));
}

bool focusRingsShown(GdkScreen* screen) {
    // The key's presence is the flag, so a screen it was never set on, or a null one, shows no
    // rings.
    return screen && g_object_get_data(G_OBJECT(screen), ringsKey) != nullptr;
}

void setFocusRingsShown(GdkScreen* screen, bool shown) {
    // Storing null removes the entry. Nothing is redrawn here: rings change when their boxes are
    // next drawn.
    g_object_set_data(G_OBJECT(screen), ringsKey, shown ? GINT_TO_POINTER(1) : nullptr);
}

} // namespace pelloro
