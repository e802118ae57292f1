/*
 * Turns a resolved view tree into GTK widgets in one recursive pass, each node becoming a widget
 * that holds those of its children. Looks that need CSS are gathered in one sheet, which the
 * shared provider loads only once the tree is complete. What an outer node has to tell a button
 * further down waits in a pending member until that button is made. Transitions claim their motion
 * state during the build, and the commit after it makes the claimed states the ones the next
 * render starts from. The finished tree can then be searched for its key buttons and text fields.
 */
#include "Platform/Linux/GtkViewRenderer.h"

#include "Platform/Linux/CairoPainter.h"
#include "Platform/Linux/DefunctAccessibles.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/SymbolIconPictures.h"
#include "Platform/Linux/SymbolIcons.h"
#include "Platform/Linux/ViewBox.h"
#include "Platform/Log.h"
#include "Platform/View/ViewQuery.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <gtk/gtk-a11y.h>
#include <map>
#include <memory>
#include <string>

namespace pelloro {

namespace {

using namespace view;

// Writes a number for CSS with at most three decimals. to_chars uses a point in every locale,
// which CSS needs: 13.5 becomes "13.500" and then "13.5", and 12 becomes "12.000" and then "12".
std::string number(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text(buffer, result.ptr);
    // Trailing zeros only make the sheet longer.
    if (text.find('.') != std::string::npos) {
        // The last character that is not a zero is at worst the point itself, so zeros before it
        // stay: "10.000" becomes "10.", never "1", and the next check drops the point.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// A value outside the enumerators gets 400, the regular weight.
int cssWeight(Weight weight) {
    switch (weight) {
    case Weight::regular:
        return 400;
    case Weight::medium:
        return 500;
    case Weight::semibold:
        return 600;
    case Weight::bold:
        return 700;
    }
    return 400;
}

GtkAlign gtkAlign(HAlign align) {
    switch (align) {
    case HAlign::leading:
        return GTK_ALIGN_START;
    case HAlign::center:
        return GTK_ALIGN_CENTER;
    case HAlign::trailing:
        return GTK_ALIGN_END;
    }
    return GTK_ALIGN_CENTER;
}

GtkAlign gtkAlign(VAlign align) {
    switch (align) {
    case VAlign::top:
        return GTK_ALIGN_START;
    case VAlign::center:
        return GTK_ALIGN_CENTER;
    case VAlign::bottom:
        return GTK_ALIGN_END;
    case VAlign::firstBaseline:
        // GTK aligns on baselines only vertically, so the horizontal overload has no counterpart.
        return GTK_ALIGN_BASELINE;
    }
    return GTK_ALIGN_CENTER;
}

// A canvas's clock: seconds since its first frame on screen, and what of it each frame redraws.
struct CanvasClock {
    // -1 until the first tick after mapping, which stores its own frame time in microseconds;
    // elapsed so begins at 0.
    gint64 start = -1;
    double elapsed = 0;
    // 0 while no tick callback is installed.
    guint tick = 0;
    // Gets the bounds and the elapsed time at the previous frame and at this one, and answers the
    // part to redraw, or nullopt for nothing. An empty function has the whole canvas redrawn on
    // each frame.
    std::function<std::optional<view::Rect>(view::Rect, double, double)> changes;
};

// How far a canvas may draw outside its bounds (antialiased edges); a redrawn part takes it too.
constexpr double canvasOverflow = 2;

// One transition widget's hook on the frame clock; the widgets drawing one transition share its state.
struct Ticker {
    std::shared_ptr<MotionState> state;
    // 0 while no tick callback is installed, which the map and unmap handlers go by.
    guint id = 0;
};

// Under this key a transition's widget holds a shared_ptr to its state; transitionPosition() reads
// it back.
constexpr const char* transitionKey = "pelloro-transition";

// Works out the position from the time since the motion began instead of adding a step per frame,
// so a dropped frame does not slow it and widgets on one frame clock agree on it. Times are in
// microseconds: with start 2,000,000 and now 2,250,000 the path is asked for 0.25 seconds.
gboolean tickTransition(GtkWidget* widget, GdkFrameClock* frameClock, gpointer data) {
    // The data is a heap-held shared_ptr to the Ticker, hence the double dereference.
    auto& ticker = **static_cast<std::shared_ptr<Ticker>*>(data);
    auto& state = *ticker.state;
    const gint64 now = gdk_frame_clock_get_frame_time(frameClock);
    if (state.start < 0)
        state.start = now;
    // Without a path there is nothing to travel along, and the first tick lands on the target.
    state.position = state.path ? state.path(state.from, double(now - state.start) / 1e6) : state.target;
    gtk_widget_queue_draw(widget);
    if (state.moving())
        return G_SOURCE_CONTINUE;
    // Cleared because returning REMOVE ends the callback: unmap must not remove an id that is
    // gone, and a later map must be able to install a new one.
    ticker.id = 0;
    return G_SOURCE_REMOVE;
}

// The renderer's buttons draw only their style's look, in every state, whatever the theme.
constexpr const char* buttonSheet = R"css(
button.pelloro-button,
button.pelloro-button:hover,
button.pelloro-button:active,
button.pelloro-button:checked,
button.pelloro-button:disabled,
button.pelloro-button:focus {
  background: none; border: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;
  padding: 0; margin: 0; min-width: 0; min-height: 0; outline: none; transition: none;
}
)css";

// The ButtonKey is stored as an integer in the pointer itself, so there is nothing to free;
// findKeyButton() reads it back.
constexpr const char* buttonKeyKey = "pelloro-button-key";
// Holds a std::string, attached only to buttons of valueButtonType().
constexpr const char* accessibleValueKey = "pelloro-accessible-value";

// GTK's buttons offer assistive technologies no value; a control that has one (the shortcut a
// recorder field shows) is this button, whose accessible object answers it as its value's text.
void accessibleValueAndText(AtkValue* accessible, gdouble* value, gchar** text) {
    // An accessible can outlive its widget, and GTK then answers null here; no value is reported
    // in that case.
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    const auto* stored = widget ? attached<std::string>(widget, accessibleValueKey) : nullptr;
    if (value)
        *value = 0;
    // The text has to be a copy, because the caller frees it, as accessibleValue() does.
    if (text)
        *text = stored ? g_strdup(stored->c_str()) : nullptr;
}

// The value as the older calls ask for it: a readable number, 0, with no range. The AT-SPI bridge
// reads all of these from any object with a value and converts what it gets, so none may be left out.
void accessibleNumber(AtkValue*, GValue* value) {
    // The GValue arrives without a type and must be given one before it can hold a number.
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, 0);
}

// A new range on every call, since the caller takes ownership of it.
AtkRange* accessibleRange(AtkValue*) {
    return atk_range_new(0, 0, nullptr);
}

// Registers a subtype that adds no fields of its own: both sizes are asked of the parent at run
// time, so they match whatever GTK is loaded. A null classInit means the parent's behaviour is
// taken over unchanged.
GType subtype(GType parent, const char* name, GClassInitFunc classInit) {
    GTypeQuery query;
    g_type_query(parent, &query);
    return g_type_register_static_simple(parent, name, query.class_size, classInit, query.instance_size,
                                         nullptr, GTypeFlags(0));
}

// Registers both types once, on the first call. The order counts: the value interface has to be on
// the accessible type before that class is first initialised, and the button type comes last
// because its class initialiser hands the accessible type to GTK.
GType valueButtonType() {
    static const GType type = [] {
        const GType accessible = subtype(GTK_TYPE_BUTTON_ACCESSIBLE, "PelloroValueButtonAccessible", nullptr);
        static const GInterfaceInfo valueInterface{[](gpointer iface, gpointer) {
                                                       auto* value = static_cast<AtkValueIface*>(iface);
                                                       value->get_value_and_text = accessibleValueAndText;
                                                       value->get_range = accessibleRange;
                                                       value->get_increment = [](AtkValue*) { return 0.0; };
                                                       value->get_current_value = accessibleNumber;
                                                       value->get_minimum_value = accessibleNumber;
                                                       value->get_maximum_value = accessibleNumber;
                                                       value->get_minimum_increment = accessibleNumber;
                                                   },
                                                   nullptr, nullptr};
        g_type_add_interface_static(accessible, ATK_TYPE_VALUE, &valueInterface);
        // Set before any button of the type exists; GTK reads it when it makes the accessible.
        static GType accessibleType = accessible;
        // A class initialiser is a plain function pointer and can capture nothing, so the
        // accessible type reaches it through the static above.
        return subtype(GTK_TYPE_BUTTON, "PelloroValueButton", [](gpointer klass, gpointer) {
            gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), accessibleType);
        });
    }();
    return type;
}

// The modifiers around `view` lead to a button or a toggle: what they say for assistive technologies
// is said of that control.
bool leadsToControl(const View& view) {
    const View* at = &view;
    // Only modifiers are looked through. A padded button counts, a button inside a stack does not,
    // and what is said then stays on the outer widget.
    while (auto modified = at->as<Modified>())
        at = modified->content.get();
    return at->as<Button>() || at->as<Toggle>();
}

// The first of `top` and the widgets below it, depth first, that `matches`.
GtkWidget* firstWidget(GtkWidget* top, const std::function<bool(GtkWidget*)>& matches) {
    if (matches(top))
        return top;
    if (!GTK_IS_CONTAINER(top))
        return nullptr;
    // The C callback takes a single pointer, so the predicate and the result travel together.
    struct Search {
        const std::function<bool(GtkWidget*)>& matches;
        GtkWidget* found = nullptr;
    } search{matches};
    gtk_container_forall(
        GTK_CONTAINER(top),
        [](GtkWidget* child, gpointer data) {
            // forall cannot be stopped early; once there is a match, the remaining children are
            // visited but not searched, which keeps the first one.
            auto& on = *static_cast<Search*>(data);
            if (!on.found)
                on.found = firstWidget(child, on.matches);
        },
        &search);
    return search.found;
}

// Passes itself to forall as the callback, which is why it takes a second parameter it does not
// use. Each descendant needs the role as well, since marking the parent does not take its children
// out of the accessible tree.
void hideFromAssistiveTechnologies(GtkWidget* widget, gpointer) {
    atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_REDUNDANT_OBJECT);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), hideFromAssistiveTechnologies, nullptr);
}

// Serves one tree: build() first, finish() last, because the sheet keeps growing until the last
// widget is made. Each make() or apply() returns a widget without a parent, which belongs to
// nobody until a container or the caller takes it. Widgets keep the provider through their style
// contexts, so the looks stay when this object is gone.
class Renderer {
public:
    explicit Renderer(Motions* motions)
        : provider_(Ref<GtkCssProvider>::adopt(gtk_css_provider_new())), sheet_(buttonSheet),
          motions_(motions) {}

    // One step of the recursion: std::visit picks the make() overload by the node's type, and that
    // overload calls back here for the children.
    GtkWidget* build(const View& view) {
        GtkWidget* widget = std::visit([&](const auto& node) { return make(node); }, view.node());
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), viewClass);
        // Visible from the start: GTK passes a child's wish to expand up only from visible widgets,
        // and stacks place their children by it as they are built.
        gtk_widget_show(widget);
        return widget;
    }

    // The widgets already have their classes and the provider, so loading the sheet once gives the
    // whole tree its looks. An error is logged and the tree is used all the same.
    void finish() {
        Error error;
        if (!gtk_css_provider_load_from_data(provider_.get(), sheet_.data(),
                                             static_cast<gssize>(sheet_.size()), error.out()))
            Log::app.error(std::string("view style sheet: ") + error.message());
    }

private:
    // Gives `widget` the CSS declarations in `body`, through one class per distinct body.
    void style(GtkWidget* widget, const std::string& body) {
        // The name is made from the map's size before the insertion, so classes run pelloro-s0,
        // pelloro-s1 and so on. Two labels with the same font and colour have the same body: the
        // second finds pelloro-s0 and adds no rule.
        auto [found, added] = classes_.try_emplace(body, "pelloro-s" + std::to_string(classes_.size()));
        if (added)
            sheet_ += "." + found->second + " { " + body + " }\n";
        auto context = gtk_widget_get_style_context(widget);
        // In GTK 3 a provider added to a style context counts for that widget alone, not for its
        // children, so each styled widget gets it. The +1 places these rules above sheets added at
        // application priority.
        gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider_.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        gtk_style_context_add_class(context, found->second.c_str());
    }

    static std::string fontCss(const Font& font) {
        return "font-size: " + number(font.size) +
               "px; font-weight: " + std::to_string(cssWeight(font.weight)) + ";";
    }

    GtkWidget* make(const Empty&) { return newViewBox({}); }

    GtkWidget* make(const Stack& stack) {
        if (stack.axis == StackAxis::layered) {
            GtkWidget* box = newViewBox({.alignment = stack.alignment});
            for (const auto& child : stack.children)
                if (!child.as<Empty>())
                    viewBoxAdd(box, build(child));
            return box;
        }
        const bool vertical = stack.axis == StackAxis::vertical;
        // GTK spaces boxes in whole pixels: 7.5 becomes 8.
        GtkWidget* box = gtk_box_new(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                                     static_cast<int>(std::lround(stack.spacing)));
        // A baseline is shared only by children that stand side by side. If the row is given
        // height to spare, its baseline stays at the top.
        const bool onBaseline = !vertical && stack.alignment.vertical == VAlign::firstBaseline;
        if (onBaseline)
            gtk_box_set_baseline_position(GTK_BOX(box), GTK_BASELINE_POSITION_TOP);
        for (const auto& child : stack.children) {
            // An empty view takes no place and no spacing.
            if (child.as<Empty>())
                continue;
            GtkWidget* widget = build(child);
            // GTK's vertical boxes and images report no first baseline, or not the view layer's; a
            // view box reports it for whatever it holds.
            if (onBaseline && !G_TYPE_CHECK_INSTANCE_TYPE(widget, viewBoxType())) {
                GtkWidget* holder = newViewBox({});
                viewBoxAdd(holder, widget);
                // The holder does not come from build(), which shows what it makes, so it is shown
                // here; hidden, it would not pass on its content's wish to expand.
                gtk_widget_show(holder);
                // From here on the holder is the stack's child, and the expansion and alignment
                // below are set on it.
                widget = holder;
            }
            // A spacer is built without knowing its stack's direction, so the stack sets it to
            // grow along its own axis and not across it.
            if (child.as<Spacer>()) {
                gtk_widget_set_hexpand(widget, !vertical);
                gtk_widget_set_vexpand(widget, vertical);
            }
            // Across the stack, a child that wants to expand is stretched and any other keeps its
            // size at the stack's alignment: in a vertical stack a Shape fills the width, while a
            // short Text stands at the leading edge if the stack says so. The question includes
            // what lies below the child, so it can only be asked once the child is built.
            if (vertical)
                gtk_widget_set_halign(widget, gtk_widget_compute_expand(widget, GTK_ORIENTATION_HORIZONTAL)
                                                  ? GTK_ALIGN_FILL
                                                  : gtkAlign(stack.alignment.horizontal));
            else
                gtk_widget_set_valign(widget, gtk_widget_compute_expand(widget, GTK_ORIENTATION_VERTICAL)
                                                  ? GTK_ALIGN_FILL
                                                  : gtkAlign(stack.alignment.vertical));
            gtk_container_add(GTK_CONTAINER(box), widget);
        }
        return box;
    }

    GtkWidget* make(const Text& text) {
        GtkWidget* label = gtk_label_new(text.string.c_str());
        // Text wraps unless the view says otherwise.
        const bool wraps = text.wraps.value_or(true);
        gtk_label_set_line_wrap(GTK_LABEL(label), wraps);
        // Breaks between words where it can and inside a word where it must, so one long word does
        // not force the label wider.
        gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        const bool centred = text.align == TextAlign::center;
        // Both are needed: justify places the lines relative to each other, xalign places the
        // block of lines within the label.
        gtk_label_set_justify(GTK_LABEL(label), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
        gtk_label_set_xalign(GTK_LABEL(label), centred ? 0.5f : 0.0f);
        gtk_label_set_selectable(GTK_LABEL(label), text.selectable);
        // Only the light half of a colour is read, here and for underlines and symbols, in dark
        // mode too; the tree has to be resolved for its colour scheme before it comes here.
        std::string body =
            fontCss(text.font) + " color: " + cssColor(text.color.value_or(Color::black()).light) + ";";
        if (text.tracking != 0)
            body += " letter-spacing: " + number(text.tracking) + "px;";
        style(label, body);
        if (!text.underline)
            return label;
        // GTK's underline has no opacity, and the link's edge colour is translucent: draw it here.
        GtkWidget* box =
            newViewBox({.paint = [label, color = text.underline->light](cairo_t* cr, double, double) {
                PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
                int x = 0, y = 0;
                gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
                GtkAllocation own, labelAllocation;
                gtk_widget_get_allocation(gtk_widget_get_parent(label), &own);
                gtk_widget_get_allocation(label, &labelAllocation);
                PangoRectangle logical;
                pango_layout_get_pixel_extents(layout, nullptr, &logical);
                // The layout offsets and the box's allocation share an origin, so their difference
                // is the place inside the box; Pango's baseline is in its own units, 1024 to the
                // pixel. With y 40, the box at 30 and a baseline of 12288, this gives 40 - 30 + 12
                // = 22, and the line is drawn at 24.
                const double baseline = y - own.y + pango_layout_get_baseline(layout) / double(PANGO_SCALE);
                // The logical rectangle keeps the line under the text itself, where the label is
                // wider than that.
                const double left = x - own.x + logical.x;
                setColor(cr, color);
                cairo_rectangle(cr, left, std::round(baseline + 2), logical.width, 1);
                cairo_fill(cr);
            }});
        viewBoxAdd(box, label);
        return box;
    }

    GtkWidget* make(const Symbol& symbol) {
        const auto icon = iconNameForSymbol(symbol.name);
        const int pixels = iconPixelSize(symbol.font.size);
        const Rgba color = symbol.color.value_or(Color::black()).light;
        if (SymbolIconPictures::has(icon)) {
            // The app's own icons come drawn already: no SVG renderer is loaded for them.
            std::optional<Rgba> glyph;
            if (symbol.glyphColor)
                glyph = symbol.glyphColor->light;
            GtkWidget* box = newViewBox({.width = pixels,
                                         .height = pixels,
                                         .paint = [icon, pixels, color, glyph](cairo_t* cr, double, double) {
                                             SymbolIconPictures::draw(cr, icon, pixels, color, glyph);
                                         }});
            hideFromAssistiveTechnologies(box, nullptr);
            return box;
        }
        // The icon size is an argument GTK insists on; the pixel size set next overrides it.
        GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str(), GTK_ICON_SIZE_BUTTON);
        gtk_image_set_pixel_size(GTK_IMAGE(image), pixels);
        // A symbolic icon is painted in its widget's CSS colour. The parts its drawing marks as
        // "success" take that palette entry instead, which is how the glyph gets a colour of its
        // own.
        std::string body = "color: " + cssColor(color) + ";";
        if (symbol.glyphColor)
            body += " -gtk-icon-palette: success " + cssColor(symbol.glyphColor->light) + ";";
        style(image, body);
        // Decorative: what it shows is said by the text or the control beside it. Left alone, GTK would
        // name some icons after their stock meaning ("Forward" for an arrow).
        hideFromAssistiveTechnologies(image, nullptr);
        return image;
    }

    GtkWidget* make(const Image& image) {
        // The square is kept whether or not the theme has the picture, so the layout never shifts.
        GtkWidget* box = newViewBox({.width = image.size, .height = image.size});
        const int pixels = static_cast<int>(std::lround(image.size));
        // Looked up, not asked after: the theme's question leaves out the pictures of added folders.
        const auto found = Ref<GtkIconInfo>::adopt(
            image.name.empty() ? nullptr
                               : gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), image.name.c_str(),
                                                            pixels, GTK_ICON_LOOKUP_FORCE_SIZE));
        // The lookup only tells whether the theme has the picture; the image widget then finds it
        // again by name. With an empty or unknown name the square stays bare.
        if (found) {
            GtkWidget* picture = gtk_image_new_from_icon_name(image.name.c_str(), GTK_ICON_SIZE_DIALOG);
            gtk_image_set_pixel_size(GTK_IMAGE(picture), pixels);
            hideFromAssistiveTechnologies(picture, nullptr);
            viewBoxAdd(box, picture);
        }
        return box;
    }

    GtkWidget* make(const Shape& shape) {
        double overflow = 0;
        // One figure serves all four sides, so both offsets go in whatever their direction, with
        // the blur and one pixel more: a shadow at (0, 4) with radius 12 gives 0 + 4 + 12 + 1 =
        // 17.
        if (shape.shadow)
            overflow = std::abs(shape.shadow->x) + std::abs(shape.shadow->y) + shape.shadow->radius + 1;
        // The closure keeps its own copy of the shape, because the widget may be drawn after the
        // view it was built from is gone.
        GtkWidget* box = newViewBox({.paint =
                                         [shape](cairo_t* cr, double width, double height) {
                                             CairoPainter(cr).drawShape(shape, {0, 0, width, height});
                                         },
                                     .paintOverflow = overflow});
        // Shapes take all the room they are offered.
        gtk_widget_set_hexpand(box, TRUE);
        gtk_widget_set_vexpand(box, TRUE);
        return box;
    }

    GtkWidget* make(const Spacer& spacer) {
        return newViewBox({.minWidth = spacer.minLength, .minHeight = spacer.minLength});
    }

    // Makes a toggle button if make(Toggle) is waiting for one, a value button if an accessibility
    // modifier left a value, and a plain button otherwise. The pending member is emptied before
    // the label is built, so the first button met takes it and one nested in the label does not.
    GtkWidget* make(const Button& button) {
        GtkWidget* widget;
        if (pendingToggle_) {
            widget = gtk_toggle_button_new();
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), pendingToggle_->on);
            atk_object_set_name(gtk_widget_get_accessible(widget), pendingToggle_->label.c_str());
            pendingToggle_.reset();
        } else {
            if (pendingValue_) {
                widget = GTK_WIDGET(g_object_new(valueButtonType(), nullptr));
                attach(widget, accessibleValueKey, std::move(*pendingValue_));
                pendingValue_.reset();
            } else {
                widget = gtk_button_new();
            }
            // The spoken name is the label's texts joined by spaces: "Copy" and "link" give "Copy
            // link". A label without texts leaves the name unset. An accessibility modifier around
            // the button runs later and can replace it.
            const std::string label = [&] {
                std::string joined;
                for (const auto& string : texts(*button.label))
                    joined += (joined.empty() ? "" : " ") + string;
                return joined;
            }();
            if (!label.empty())
                atk_object_set_name(gtk_widget_get_accessible(widget), label.c_str());
        }
        gtk_button_set_relief(GTK_BUTTON(widget), GTK_RELIEF_NONE);
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), buttonClass);
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(provider_.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        // A click leaves the keyboard focus where it was; the button can still be reached from the
        // keyboard.
        gtk_widget_set_focus_on_click(widget, FALSE);
        gtk_widget_set_sensitive(widget, button.enabled);
        if (!button.help.empty())
            gtk_widget_set_tooltip_text(widget, button.help.c_str());
        if (button.key != ButtonKey::none)
            g_object_set_data(G_OBJECT(widget), buttonKeyKey, GINT_TO_POINTER(static_cast<int>(button.key)));

        // Each look is built up front as a child of one box, at a fixed index: 0 at rest, 1
        // pressed, 2 hovered. A change of state only switches which one shows, with nothing
        // rebuilt under the pointer. Without a pressed look the label is built a second time, so
        // that index 1 exists and the hover look stays at 2.
        GtkWidget* looks = newViewBox({});
        viewBoxAdd(looks, build(*button.label));
        viewBoxAdd(looks, build(button.pressedLook ? *button.pressedLook : *button.label));
        const bool hovers = button.hoverLook != nullptr;
        if (hovers)
            viewBoxAdd(looks, build(*button.hoverLook));
        viewBoxShowOnly(looks, 0);
        gtk_container_add(GTK_CONTAINER(widget), looks);

        // Each handler goes with the widget it works on.
        connect(widget, "state-flags-changed", looks, [looks, hovers](GtkWidget* self, GtkStateFlags) {
            // The signal hands over the previous flags, so the current ones are read from the
            // widget.
            const auto flags = gtk_widget_get_state_flags(self);
            // Pressed is asked first: a button held down is normally under the pointer as well and
            // would otherwise show its hover look.
            if (flags & GTK_STATE_FLAG_ACTIVE)
                viewBoxShowOnly(looks, 1);
            else
                viewBoxShowOnly(looks, hovers && (flags & GTK_STATE_FLAG_PRELIGHT) ? 2 : 0);
        });
        connect(widget, "clicked", widget, [action = button.action](GtkButton*) {
            // A copy: the action may rebuild the tree, and with it this button and its handler.
            if (auto run = action)
                run();
        });
        // The focus ring lies outside the button; redraw it when focus comes and goes.
        auto redraw = [](GtkWidget* self, GdkEvent*) -> gboolean {
            // Returning FALSE after this lets GTK's own focus handling go on.
            gtk_widget_queue_draw(self);
            return FALSE;
        };
        connect(widget, "focus-in-event", widget, redraw);
        connect(widget, "focus-out-event", widget, redraw);
        return widget;
    }

    GtkWidget* make(const Toggle& toggle) {
        // The style's drawing holds a button: that button becomes the toggle assistive technologies see.
        pendingToggle_ = PendingToggle{toggle.label, toggle.on};
        GtkWidget* widget = build(toggle.look ? *toggle.look : View());
        // A look without a button leaves this set; uncleared, the next button in the tree would
        // turn into the toggle.
        pendingToggle_.reset();
        return widget;
    }

    GtkWidget* make(const TextField& field) {
        // Handlers copy the function out of here before calling it, because the call may rebuild
        // the tree and destroy the field together with its handler.
        auto changed = std::make_shared<std::function<void(std::string)>>(field.changed);
        // The minimum height picks the kind of field: zero or less gives a one-line entry,
        // anything above it a scrolling text view of at least that height.
        if (field.minHeight <= 0) {
            GtkWidget* entry = gtk_entry_new();
            // Filled before the handler is connected, so that the initial text is not reported as
            // a change.
            gtk_entry_set_text(GTK_ENTRY(entry), field.text.c_str());
            gtk_entry_set_placeholder_text(GTK_ENTRY(entry), field.placeholder.c_str());
            gtk_widget_set_sensitive(entry, field.enabled);
            connect(entry, "changed", entry, [changed](GtkEditable* editable) {
                if (auto run = *changed)
                    run(gtk_entry_get_text(GTK_ENTRY(editable)));
            });
            return entry;
        }
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        // Never scrolls sideways, as the lines wrap; the vertical bar comes when the text outgrows
        // the field.
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
        // A width of -1 sets no minimum of its own.
        gtk_widget_set_size_request(scroller, -1, static_cast<int>(std::lround(field.minHeight)));
        // Wrapped text has no width of its own to ask for: the field takes what its frame gives it.
        gtk_widget_set_hexpand(scroller, TRUE);
        GtkWidget* text = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text), 6);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text), 6);
        gtk_text_view_set_top_margin(GTK_TEXT_VIEW(text), 4);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
        // Set before the buffer's handler is connected, for the same reason as in the entry.
        gtk_text_buffer_set_text(buffer, field.text.c_str(), -1);
        gtk_widget_set_sensitive(text, field.enabled);
        gtk_container_add(GTK_CONTAINER(scroller), text);
        // A text view has no placeholder of its own: a dimmed label over its first line stands in,
        // shown while the field is empty, letting clicks through to the field.
        GtkWidget* placeholder = nullptr;
        GtkWidget* outer = scroller;
        if (!field.placeholder.empty()) {
            outer = gtk_overlay_new();
            gtk_widget_set_hexpand(outer, TRUE);
            gtk_container_add(GTK_CONTAINER(outer), scroller);
            placeholder = gtk_label_new(field.placeholder.c_str());
            gtk_style_context_add_class(gtk_widget_get_style_context(placeholder), "dim-label");
            gtk_widget_set_halign(placeholder, GTK_ALIGN_START);
            gtk_widget_set_valign(placeholder, GTK_ALIGN_START);
            // The text view's own margins, 6 and 4, plus 1, so that the hint starts about where
            // typed text does. Change them together.
            gtk_widget_set_margin_start(placeholder, 6 + 1);
            gtk_widget_set_margin_top(placeholder, 4 + 1);
            // The host calls gtk_widget_show_all() on the finished tree, which would otherwise
            // bring the hint up over text that is already there.
            gtk_widget_set_no_show_all(placeholder, TRUE);
            gtk_widget_set_visible(placeholder, field.text.empty());
            gtk_overlay_add_overlay(GTK_OVERLAY(outer), placeholder);
            gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(outer), placeholder, TRUE);
            // The label itself is hidden from assistive technologies, so the field carries the
            // hint as its description.
            atk_object_set_description(gtk_widget_get_accessible(text), field.placeholder.c_str());
            hideFromAssistiveTechnologies(placeholder, nullptr);
        }
        connect(buffer, "changed", text, [changed, placeholder](GtkTextBuffer* changedBuffer) {
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(changedBuffer, &start, &end);
            const GFreePtr<> all(gtk_text_buffer_get_text(changedBuffer, &start, &end, FALSE));
            if (placeholder)
                gtk_widget_set_visible(placeholder, !all || !*all.get());
            // Comes last: the callback may destroy the field, and the placeholder with it.
            if (auto run = *changed)
                run(all ? all.get() : "");
        });
        return outer;
    }

    GtkWidget* make(const Canvas& canvas) {
        // Shared by the paint closure, which reads the elapsed time, and the map and unmap
        // handlers, which start and stop it.
        auto clock = std::make_shared<CanvasClock>();
        clock->changes = canvas.changes;
        // A side given as infinity takes the room offered.
        auto fixed = [](double side) {
            return std::isinf(side) ? std::nullopt : std::optional<double>(side);
        };
        GtkWidget* box =
            newViewBox({.width = fixed(canvas.width),
                        .height = fixed(canvas.height),
                        .paint =
                            [draw = canvas.draw, clock](cairo_t* cr, double width, double height) {
                                if (!draw)
                                    return;
                                CairoPainter painter(cr, {0, 0, width, height});
                                draw(painter, clock->elapsed);
                            },
                        .paintOverflow = canvasOverflow});
        gtk_widget_set_hexpand(box, std::isinf(canvas.width));
        gtk_widget_set_vexpand(box, std::isinf(canvas.height));
        // A still canvas gets no tick callback: its elapsed time stays 0 and it is drawn when GTK
        // asks for it.
        if (!canvas.animates)
            return box;
        connect(box, "map", box, [clock](GtkWidget* self) {
            // Shown again, it starts over: the first picture is the one at 0.
            clock->start = -1;
            clock->elapsed = 0;
            // The callback gets the clock as a bare pointer with no destroy function: the box's
            // closures hold the clock, and unmapping takes the callback away.
            clock->tick = gtk_widget_add_tick_callback(
                self,
                [](GtkWidget* widget, GdkFrameClock* frameClock, gpointer data) -> gboolean {
                    auto& c = *static_cast<CanvasClock*>(data);
                    const gint64 now = gdk_frame_clock_get_frame_time(frameClock);
                    if (c.start < 0)
                        c.start = now;
                    const double before = c.elapsed;
                    // Frame times are in microseconds: a start of 5,000,000 and a frame at
                    // 5,500,000 give 0.5. The first frame has start equal to now and gives 0.
                    c.elapsed = double(now - c.start) / 1e6;
                    if (!c.changes) {
                        gtk_widget_queue_draw(widget);
                        return G_SOURCE_CONTINUE;
                    }
                    const view::Rect bounds{0, 0, double(gtk_widget_get_allocated_width(widget)),
                                            double(gtk_widget_get_allocated_height(widget))};
                    const auto part = c.changes(bounds, before, c.elapsed);
                    // Nothing to redraw in this frame, but the clock must run on for the next.
                    if (!part || part->width <= 0 || part->height <= 0)
                        return G_SOURCE_CONTINUE;
                    // Rounds outward to whole pixels so that no edge is cut. A part at x 10.4 and
                    // 5 wide starts at floor(8.4) = 8 and ends at ceil(17.4) = 18, so 10 pixels
                    // are redrawn.
                    const int left = int(std::floor(part->x - canvasOverflow));
                    const int top = int(std::floor(part->y - canvasOverflow));
                    gtk_widget_queue_draw_area(widget, left, top,
                                               int(std::ceil(part->x + part->width + canvasOverflow)) - left,
                                               int(std::ceil(part->y + part->height + canvasOverflow)) - top);
                    return G_SOURCE_CONTINUE;
                },
                clock.get(), nullptr);
        });
        connect(box, "unmap", box, [clock](GtkWidget* self) {
            // Off screen the callback is removed, so a hidden canvas does not keep the frame clock
            // busy.
            if (clock->tick)
                gtk_widget_remove_tick_callback(self, clock->tick);
            clock->tick = 0;
        });
        return box;
    }

    GtkWidget* make(const Transition& transition) {
        std::shared_ptr<MotionState> state;
        if (motions_) {
            state = motions_->claim(transition);
        } else {
            // With no Motions there is no earlier position to start from, so the transition is
            // drawn at its target.
            state = std::make_shared<MotionState>();
            state->from = state->target = state->position = transition.target;
        }
        GtkWidget* box = newViewBox({.width = transition.width,
                                     .height = transition.height,
                                     .paint =
                                         [draw = transition.draw, state](cairo_t* cr, double, double) {
                                             if (!draw)
                                                 return;
                                             CairoPainter painter(cr);
                                             draw(painter, state->position);
                                         },
                                     .paintOverflow = 2});
        attach(box, transitionKey, state);
        // Ticks only while it moves on screen: from when it is mapped moving until it arrives.
        auto ticker = std::make_shared<Ticker>(Ticker{state});
        connect(box, "map", box, [ticker](GtkWidget* self) {
            // Nothing to do for a state at rest, and a widget that has a callback must not get a
            // second one, whose id would overwrite the first.
            if (!ticker->state->moving() || ticker->id)
                return;
            // The callback owns a shared_ptr of its own, which GTK deletes through the last
            // argument when the callback goes; the Ticker so lasts as long as it can be called.
            ticker->id = gtk_widget_add_tick_callback(
                self, tickTransition, new std::shared_ptr<Ticker>(ticker),
                [](gpointer data) { delete static_cast<std::shared_ptr<Ticker>*>(data); });
        });
        connect(box, "unmap", box, [ticker](GtkWidget* self) {
            // A motion that arrived has set the id to 0 in tickTransition(), so only one cut short
            // is removed here.
            if (ticker->id)
                gtk_widget_remove_tick_callback(self, ticker->id);
            ticker->id = 0;
        });
        return box;
    }

    GtkWidget* make(const WhenFocused& focused) {
        GtkWidget* box = newViewBox({.focusOnly = true});
        viewBoxAdd(box, build(*focused.content));
        return box;
    }

    GtkWidget* make(const Reader& reader) {
        // Only resolved trees reach the renderer; an unresolved reader draws as what it builds in a
        // default environment rather than nothing.
        return build(resolve(View(reader), {}));
    }

    // Each apply() gets the content unbuilt, so a modifier can prepare something before building
    // it, as the accessibility one does with a button's value.
    GtkWidget* make(const Modified& modified) {
        return std::visit([&](const auto& modifier) { return apply(modifier, *modified.content); },
                          modified.modifier);
    }

    GtkWidget* wrap(BoxLayout layout, const View& content) {
        GtkWidget* box = newViewBox(std::move(layout));
        viewBoxAdd(box, build(content));
        return box;
    }

    GtkWidget* apply(const Padding& padding, const View& content) {
        return wrap({.padding = padding.insets}, content);
    }

    GtkWidget* apply(const Frame& frame, const View& content) {
        return wrap({.width = frame.width,
                     .height = frame.height,
                     .minWidth = frame.minWidth,
                     .maxWidth = frame.maxWidth,
                     .minHeight = frame.minHeight,
                     .maxHeight = frame.maxHeight,
                     .alignment = frame.alignment},
                    content);
    }

    GtkWidget* apply(const Layer& layer, const View& content) {
        GtkWidget* box = newViewBox({});
        viewBoxAdd(box, build(content));
        // The layer is added second even when it lies behind; its role tells its side, not the
        // order of adding.
        viewBoxAdd(box, build(*layer.view), layer.behind ? ChildRole::behind : ChildRole::over,
                   layer.alignment);
        return box;
    }

    GtkWidget* apply(const Opacity& opacity, const View& content) {
        GtkWidget* widget = build(content);
        // No box is added, so nested opacities meet on one widget and have to be multiplied: 0.5
        // within 0.5 gives 0.25. Values outside 0 to 1 are clamped first.
        gtk_widget_set_opacity(widget, gtk_widget_get_opacity(widget) * std::clamp(opacity.value, 0.0, 1.0));
        return widget;
    }

    GtkWidget* apply(const Clip& clip, const View& content) {
        return wrap({.clip = clip.kind, .clipRadius = clip.cornerRadius}, content);
    }

    GtkWidget* apply(const Accessibility& outer, const View& outerContent) {
        // A chain of accessibility modifiers says one thing: the outermost says it first.
        Accessibility accessibility = outer;
        const View* inner = &outerContent;
        // Stops at the first modifier of another kind. Accessibility further in, past a padding
        // for instance, is applied by its own call during build(content), before this one sets its
        // names.
        while (auto modified = inner->as<Modified>()) {
            auto more = std::get_if<Accessibility>(&modified->modifier);
            if (!more)
                break;
            // Only gaps are filled from further in: an outer label "Mute" over an inner label
            // "Sound" with the hint "Silences calls" gives "Mute" with that hint.
            for (auto field : {&Accessibility::label, &Accessibility::value, &Accessibility::hint})
                if (!(accessibility.*field))
                    accessibility.*field = more->*field;
            // The flags add up instead: one set anywhere in the chain holds for all of it.
            accessibility.hidden = accessibility.hidden || more->hidden;
            accessibility.combine = accessibility.combine || more->combine;
            inner = modified->content.get();
        }
        const View& content = *inner;
        const bool control = leadsToControl(content);
        // Has to be set before the build, because a value calls for another type of button, and a
        // widget's type cannot change once it is made.
        if (control && accessibility.value)
            pendingValue_ = *accessibility.value;
        GtkWidget* widget = build(content);
        // A value that no button took is dropped here, or it would land on a later, unrelated
        // button.
        pendingValue_.reset();
        // Modifiers can put boxes around the button, so it is searched for from the top down; the
        // outermost button is the one found.
        GtkWidget* target =
            control ? firstWidget(widget, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }) : nullptr;
        AtkObject* object = gtk_widget_get_accessible(target ? target : widget);
        std::optional<std::string> name = accessibility.label;
        // Combined without a label, the element is named by its texts: "Volume" and "80 %" give
        // "Volume 80 %". What it holds is hidden further down, while the element itself keeps its
        // role to carry that name.
        if (accessibility.combine && !name) {
            std::string joined;
            for (const auto& string : texts(content))
                joined += (joined.empty() ? "" : " ") + string;
            name = joined;
        }
        if (name)
            atk_object_set_name(object, name->c_str());
        // A picture given a name of its own is read as one.
        if (accessibility.label && !accessibility.hidden && GTK_IS_IMAGE(target ? target : widget))
            atk_object_set_role(object, ATK_ROLE_IMAGE);
        if (accessibility.hint)
            atk_object_set_description(object, accessibility.hint->c_str());
        // Hidden is hidden with all it holds, or its texts would still be read one by one.
        if (accessibility.hidden)
            hideFromAssistiveTechnologies(target ? target : widget, nullptr);
        // One element: what it holds is not read again on its own.
        if (accessibility.combine && GTK_IS_CONTAINER(widget))
            gtk_container_forall(GTK_CONTAINER(widget), hideFromAssistiveTechnologies, nullptr);
        return widget;
    }

    GtkWidget* apply(const Help& help, const View& content) {
        GtkWidget* widget = build(content);
        // Set after the build, so it replaces a tooltip the same widget already has, such as a
        // button's help text.
        gtk_widget_set_tooltip_text(widget, help.text.c_str());
        return widget;
    }

    GtkWidget* apply(const BaselineGuide& guide, const View& content) {
        return wrap({.baselineAboveBottom = guide.aboveBottom}, content);
    }

    // Neither this modifier nor the next adds a widget; the content is built as if they were not
    // there.
    GtkWidget* apply(const Foreground&, const View& content) { return build(content); }
    GtkWidget* apply(const EnvironmentChange&, const View& content) { return build(content); }

    struct PendingToggle {
        std::string label;
        bool on;
    };

    Ref<GtkCssProvider> provider_;
    std::map<std::string, std::string> classes_;
    // Starts as the button rules and gains one line per new class; read only in finish().
    std::string sheet_;
    // What make(Toggle) leaves for the first button built inside its look.
    std::optional<PendingToggle> pendingToggle_;
    // The accessible value of the button being made.
    std::optional<std::string> pendingValue_;
    // Not owned, and null when nothing is to be carried over between renders.
    Motions* motions_;
};

} // namespace

// Works with two maps: states_ has what the last render left, claimed_ what this one has handed
// out so far. A transition known from before goes on from its old state, and a new one starts at
// rest.
std::shared_ptr<MotionState> Motions::claim(const Transition& transition) {
    // The drawings of one transition (a button's looks at rest and pressed) share its state; another
    // transition under the same id heading elsewhere is a different one.
    std::string key = transition.id;
    // Tries "sw", then "sw#2", "sw#3" and so on, until a key is free or its state has the same
    // target. Two transitions with the id "sw", heading for 0 and then for 1, get "sw" and "sw#2";
    // a third heading for 1 shares the state of "sw#2".
    for (int n = 2;; ++n) {
        auto found = claimed_.find(key);
        if (found == claimed_.end())
            break;
        if (found->second->target == transition.target)
            return found->second;
        key = transition.id + "#" + std::to_string(n);
    }
    std::shared_ptr<MotionState> state;
    if (auto old = states_.find(key); old != states_.end()) {
        state = old->second;
        // With an unchanged target the state is left as it is, start time included, so a rebuild
        // half-way does not begin the motion again.
        if (state->target != transition.target) {
            // From where it is drawn now, even half-way through another motion.
            state->from = state->position;
            // Turned back at 0.4 on its way to 1, a motion now runs from 0.4 to 0. The start of -1
            // makes the next tick begin the time afresh.
            state->target = transition.target;
            state->start = -1;
            // Where it stands at once: the target itself when motion is reduced.
            state->position = transition.position ? transition.position(state->from, 0) : transition.target;
        }
    } else {
        state = std::make_shared<MotionState>();
        // All three equal, so a transition seen for the first time appears at its target without
        // moving there.
        state->from = state->target = state->position = transition.target;
    }
    // Replaced even when the state is kept, so that the motion follows the path of the view now
    // drawn.
    state->path = transition.position;
    claimed_[key] = state;
    return state;
}

// States that this render did not claim are dropped here, so a transition that left the tree and
// comes back later starts at rest. The clear() is needed because a moved-from map is not promised
// to be empty.
void Motions::commit() {
    states_ = std::move(claimed_);
    claimed_.clear();
}

GtkWidget* renderView(const View& resolved, Motions* motions) {
    // Whatever it draws may be drawn anew while a screen reader still holds the old elements.
    answerDefunctForDestroyedWidgets();
    Renderer renderer(motions);
    GtkWidget* widget = renderer.build(resolved);
    // Only after the whole build, when no more rules can be added to the sheet.
    renderer.finish();
    // Until this call the claims of this render stay apart from the states of the last one.
    if (motions)
        motions->commit();
    return widget;
}

// Answers the first match in depth-first order, or null. Whether the button is enabled is not
// looked at, so a caller that wants to press it has to check.
GtkWidget* findKeyButton(GtkWidget* top, ButtonKey key) {
    return firstWidget(top, [key](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) &&
               GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), buttonKeyKey)) == static_cast<int>(key);
    });
}

// Covers both kinds that make(TextField) builds. Sensitivity is the effective one, so a field
// inside a disabled parent is passed over too.
GtkWidget* findTextField(GtkWidget* top) {
    return firstWidget(top, [](GtkWidget* widget) {
        return (GTK_IS_TEXT_VIEW(widget) || GTK_IS_ENTRY(widget)) && gtk_widget_is_sensitive(widget);
    });
}

// Asks through ATK, the way a screen reader would. A plain button's accessible has no AtkValue and
// gives nullopt, as does one that answers no text.
std::optional<std::string> accessibleValue(GtkWidget* widget) {
    AtkObject* object = gtk_widget_get_accessible(widget);
    if (!ATK_IS_VALUE(object))
        return std::nullopt;
    gdouble value = 0;
    gchar* text = nullptr;
    atk_value_get_value_and_text(ATK_VALUE(object), &value, &text);
    if (!text)
        return std::nullopt;
    // Copied into a std::string first, since the text from ATK is ours to free.
    std::string result = text;
    g_free(text);
    return result;
}

// CSS wants the colours as 0 to 255 and the alpha as a fraction: red 1, green 0.5, blue 0 and
// alpha 0.25 give "rgba(255,128,0,0.25)". Components outside 0 to 1 are clamped.
std::string cssColor(Rgba color) {
    auto byte = [](double component) {
        return std::to_string(static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255)));
    };
    return "rgba(" + byte(color.red) + "," + byte(color.green) + "," + byte(color.blue) + "," +
           number(std::clamp(color.alpha, 0.0, 1.0)) + ")";
}

// Works only on the transition's own box, which carries the state; a widget around it gives
// nullopt. The position is the one last set by a tick or by claim().
std::optional<double> transitionPosition(GtkWidget* widget) {
    const auto* state = attached<std::shared_ptr<MotionState>>(widget, transitionKey);
    if (!state)
        return std::nullopt;
    return (*state)->position;
}

} // namespace pelloro
