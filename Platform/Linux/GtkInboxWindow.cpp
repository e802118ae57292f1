#include "Platform/Linux/GtkInboxWindow.h"

#include "PelloroCore/Ascii.h"
#include "Platform/Linux/ActivationToken.h"
#include "Platform/Linux/GtkPanelContent.h"
#include "Platform/Linux/GtkViewRenderer.h"
#include "Platform/Linux/X11Desktop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace pelloro {

namespace {

// GTK spreads a blur of 6 px over 17 px (box blurs standing in for a Gaussian): the band holds all of
// it, the shadow falling 2 px down, so none of it is cut at the window's edge.
constexpr char shadowCss[] = "0 2px 6px rgba(0, 0, 0, 0.3)";
constexpr FrameExtents shadowBand{.left = 17, .right = 17, .top = 15, .bottom = 19};
constexpr char shadowed[] = "shadowed";
// How far beyond the screen's top left edges the window off the screen keeps.
constexpr int offScreen = 100;
// How long, in ms, the page stays in that window once it has first drawn.
constexpr guint asideLasts = 1000;
// How long, in ms, a showing waits for a window manager to let the window go: one that never takes its
// mark off must not keep the panel away.
constexpr guint releaseLasts = 1000;

} // namespace

GtkInboxWindow::GtkInboxWindow(view::Rgba background, WindowShadow shadow)
    : window_(Ref<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      body_(Ref<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))),
      shell_(Ref<GtkWidget>::retain(gtk_overlay_new())),
      css_(Ref<GtkCssProvider>::adopt(gtk_css_provider_new())), shadow_(shadow) {
    GtkWindow* window = this->window();
    gtk_window_set_title(window, "Pelloro");
    // A window of the application takes the menus' keys (Ctrl+R, Ctrl+Super+F...) like every other.
    if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
        gtk_window_set_application(window, GTK_APPLICATION(app));
    const std::string colour = cssColor(background);
    const std::string css = "window { background: " + colour +
                            "; } window.shadowed { background: transparent; }" +
                            " .inbox-body { background: " + colour + "; }" +
                            " .inbox-body.shadowed { box-shadow: " + shadowCss + "; }";
    gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1, nullptr);
    for (GtkWidget* widget : {window_.get(), body_.get()})
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css_.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(gtk_widget_get_style_context(body_.get()), "inbox-body");
    // GTK gives a widget without a window of its own the input shape it was given, none, on the
    // window it draws on when it is realized: the toplevel's, whose shape keeps the pointer out of the
    // band. The content's widgets draw on a window of the body's instead.
    GtkWidget* holder = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(holder), shell_.get());
    gtk_box_pack_start(GTK_BOX(body_.get()), holder, TRUE, TRUE, 0);
    gtk_widget_show(holder);
    gtk_container_add(GTK_CONTAINER(window), body_.get());
    gtk_widget_show(shell_.get());
    gtk_widget_show(body_.get());
    if (shadow_ == WindowShadow::whereComposited) {
        takeExtents(extentsNow());
        signals_.push_back(connect(gtk_widget_get_screen(window_.get()), "composited-changed",
                                   [this](GdkScreen*) { compositingChanged(); }));
        signals_.push_back(connectAfter(window_.get(), "realize", [this](GtkWidget* widget) {
            if (!extents_.empty())
                gdk_window_set_shadow_width(gtk_widget_get_window(widget), extents_.left, extents_.right,
                                            extents_.top, extents_.bottom);
        }));
        signals_.push_back(
            connect(window_.get(), "size-allocate", [this](GtkWidget*, GdkRectangle*) { limitToBody(); }));
        // The body, realized as the window maps, has just taken the window's input shape away.
        signals_.push_back(connectAfter(window_.get(), "map", [this](GtkWidget*) {
            inputArea_.reset();
            limitToBody();
        }));
    }

    signals_.push_back(connect(window_.get(), "key-press-event", [this](GtkWidget*, GdkEventKey* event) {
        return key(event, WindowKeys::Phase::before);
    }));
    signals_.push_back(connectAfter(window_.get(), "key-press-event", [this](GtkWidget*, GdkEventKey* event) {
        return key(event, WindowKeys::Phase::after);
    }));
    signals_.push_back(connect(window_.get(), "notify::is-active", [this](GObject*, GParamSpec*) {
        if (auto changed = onFocusChanged)
            changed();
    }));
    signals_.push_back(connect(window_.get(), "map-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
        awaitingMap_ = false;
        return FALSE;
    }));
    // The window manager marks the windows it holds (ICCCM's WM_STATE) and takes the mark off once it
    // has let one go, back on the root window.
    gtk_widget_add_events(window_.get(), GDK_PROPERTY_CHANGE_MASK);
    signals_.push_back(connect(window_.get(), "property-notify-event",
                               [this](GtkWidget* widget, GdkEventProperty* event) -> gboolean {
                                   if (withdrawing_ &&
                                       event->atom == gdk_atom_intern_static_string("WM_STATE") &&
                                       !X11Desktop::heldByWindowManager(gtk_widget_get_window(widget)))
                                       released();
                                   return FALSE;
                               }));
    // A window made again is one no window manager has held.
    signals_.push_back(connect(window_.get(), "unrealize", [this](GtkWidget*) {
        withdrawing_ = false;
        releaseWait_.reset();
    }));
    signals_.push_back(connect(window_.get(), "configure-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
        configured();
        return FALSE;
    }));
    signals_.push_back(connect(window_.get(), "delete-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
        if (auto asked = onCloseAsked)
            asked();
        return TRUE;
    }));
}

GtkInboxWindow::~GtkInboxWindow() {
    signals_.clear();
    release();
    gtk_widget_destroy(window_.get());
}

WindowKeys::Press GtkInboxWindow::press(const GdkEventKey& event) {
    const gchar* name = gdk_keyval_name(gdk_keyval_to_lower(event.keyval));
    const std::string key = Ascii::lowered(name ? name : "");
    const auto state = event.state;
    return {.key = key,
            .control = (state & GDK_CONTROL_MASK) != 0,
            .shift = (state & GDK_SHIFT_MASK) != 0,
            .alt = (state & GDK_MOD1_MASK) != 0,
            .super = (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0,
            .capsLock = (state & GDK_LOCK_MASK) != 0};
}

gboolean GtkInboxWindow::key(GdkEventKey* event, WindowKeys::Phase phase) {
    const auto command = WindowKeys::command(press(*event), phase);
    if (command == WindowKeys::Command::none || !onKey)
        return FALSE;
    auto handle = onKey;
    handle(command);
    return TRUE;
}

void GtkInboxWindow::configured() {
    if (!gtk_widget_get_mapped(window_.get()) || !onUserFrameChange)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window(), &x, &y);
    gtk_window_get_size(window(), &width, &height);
    if (placed_) {
        const GdkRectangle placed = windowArea(*placed_);
        if (placed.x == x && placed.y == y && placed.width == width && placed.height == height)
            return;
    }
    auto changed = onUserFrameChange;
    changed();
}

Rect GtkInboxWindow::frame() const {
    if (!gtk_widget_get_visible(window_.get()) && placed_)
        return *placed_;
    GdkRectangle area{};
    gtk_window_get_position(window(), &area.x, &area.y);
    gtk_window_get_size(window(), &area.width, &area.height);
    return extents_.inside(X11Desktop::fromX(area));
}

void GtkInboxWindow::setFrame(Rect frame) {
    placed_ = frame;
    const GdkRectangle area = windowArea(frame);
    gtk_window_move(window(), area.x, area.y);
    gtk_window_resize(window(), std::max(1, area.width), std::max(1, area.height));
}

GdkRectangle GtkInboxWindow::windowArea(const Rect& body) const {
    return X11Desktop::toX(extents_.around(body));
}

void GtkInboxWindow::setMinimumSize(Size size) {
    minimum_ = size;
    const Size least = extents_.around(size);
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(std::lround(least.width));
    geometry.min_height = static_cast<int>(std::lround(least.height));
    gtk_window_set_geometry_hints(window(), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

FrameExtents GtkInboxWindow::extentsNow() const {
    GdkScreen* screen = gtk_widget_get_screen(window_.get());
    // Without a compositor nothing blends the band into what lies behind: it would show as a frame.
    if (shadow_ == WindowShadow::none || !gdk_screen_is_composited(screen) ||
        !gdk_screen_get_rgba_visual(screen))
        return {};
    return shadowBand;
}

void GtkInboxWindow::takeExtents(const FrameExtents& extents) {
    extents_ = extents;
    GtkWidget* window = window_.get();
    GdkScreen* screen = gtk_widget_get_screen(window);
    gtk_widget_set_visual(window, extents.empty() ? gdk_screen_get_system_visual(screen)
                                                  : gdk_screen_get_rgba_visual(screen));
    GtkWidget* body = body_.get();
    const bool rtl = gtk_widget_get_direction(body) == GTK_TEXT_DIR_RTL;
    gtk_widget_set_margin_start(body, rtl ? extents.right : extents.left);
    gtk_widget_set_margin_end(body, rtl ? extents.left : extents.right);
    gtk_widget_set_margin_top(body, extents.top);
    gtk_widget_set_margin_bottom(body, extents.bottom);
    for (GtkWidget* widget : {window, body}) {
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        if (extents.empty())
            gtk_style_context_remove_class(style, shadowed);
        else
            gtk_style_context_add_class(style, shadowed);
    }
    if (minimum_)
        setMinimumSize(*minimum_);
    gtk_widget_input_shape_combine_region(window, nullptr);
    inputArea_.reset();
}

void GtkInboxWindow::limitToBody() {
    if (extents_.empty())
        return;
    const GdkRectangle area{
        extents_.left, extents_.top,
        std::max(0, gtk_widget_get_allocated_width(window_.get()) - extents_.left - extents_.right),
        std::max(0, gtk_widget_get_allocated_height(window_.get()) - extents_.top - extents_.bottom)};
    if (inputArea_ && gdk_rectangle_equal(&*inputArea_, &area))
        return;
    inputArea_ = area;
    cairo_region_t* region = cairo_region_create_rectangle(&area);
    gtk_widget_input_shape_combine_region(window_.get(), region);
    cairo_region_destroy(region);
}

void GtkInboxWindow::compositingChanged() {
    const FrameExtents extents = extentsNow();
    if (extents == extents_)
        return;
    const Rect body = frame();
    const bool shown = visible();
    // A window keeps the visual it was made with: it is made again, holding the same content.
    if (gtk_widget_get_realized(window_.get())) {
        if (shown)
            orderOut();
        gtk_widget_unrealize(window_.get());
    }
    takeExtents(extents);
    setFrame(body);
    if (shown)
        present({});
}

void GtkInboxWindow::hold(PanelContent& content) {
    if (held_ == &content)
        return;
    release();
    GtkWidget* root = GtkPanelContent::widgetOf(content);
    if (!root)
        return;
    held_ = &content;
    // The content keeps its own reference: leaving the last window never destroys it.
    if (GtkWidget* parent = gtk_widget_get_parent(root))
        gtk_container_remove(GTK_CONTAINER(parent), root);
    gtk_container_add(GTK_CONTAINER(shell_.get()), root);
}

void GtkInboxWindow::release() {
    if (!held_)
        return;
    endAside();
    GtkWidget* root = GtkPanelContent::widgetOf(*held_);
    held_ = nullptr;
    if (root && gtk_widget_get_parent(root) == shell_.get())
        gtk_container_remove(GTK_CONTAINER(shell_.get()), root);
}

void GtkInboxWindow::present(UserTime time) {
    if (withdrawing_) {
        deferred_ = time;
        return;
    }
    endAside();
    // A compositor that hands out activation tokens gives the focus to the window that shows one.
    if (const auto token = ActivationToken::take())
        gtk_window_set_startup_id(window(), token->c_str());
    gtk_widget_show(window_.get());
    gtk_window_present_with_time(window(), X11Desktop::requestTime(window_.get(), time.eventTime));
    if (held_)
        held_->focusPage();
}

namespace {

// A symbolic icon is an SVG drawn in the widget's colours when first shown; drawing it once here loads
// the image loader and keeps the icon in the theme's cache for the showing.
void loadIcon(GtkImage* image) {
    if (gtk_image_get_storage_type(image) != GTK_IMAGE_ICON_NAME)
        return;
    const gchar* name = nullptr;
    gtk_image_get_icon_name(image, &name, nullptr);
    const int size = gtk_image_get_pixel_size(image);
    if (!name || size <= 0)
        return;
    GtkWidget* widget = GTK_WIDGET(image);
    const auto info = Ref<GtkIconInfo>::adopt(gtk_icon_theme_lookup_icon_for_scale(
        gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget)), name, size,
        gtk_widget_get_scale_factor(widget), GTK_ICON_LOOKUP_FORCE_SIZE));
    if (info)
        Ref<GdkPixbuf>::adopt(gtk_icon_info_load_symbolic_for_context(
            info.get(), gtk_widget_get_style_context(widget), nullptr, nullptr));
}

// The widget and every shown widget within it, as mapping them would.
void realizeWithin(GtkWidget* widget, gpointer) {
    gtk_widget_realize(widget);
    if (GTK_IS_IMAGE(widget))
        loadIcon(GTK_IMAGE(widget));
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer) {
                if (gtk_widget_get_visible(child))
                    realizeWithin(child, nullptr);
            },
            nullptr);
}

} // namespace

// The first showing would otherwise make every X window of the content, set up the web view's drawing
// and have the page laid out at the panel's size, all between the key press and the first frame.
void GtkInboxWindow::prepare() {
    if (gtk_widget_get_visible(window_.get()) || !placed_ || aside_)
        return;
    if (held_ && !paintedAside_) {
        paintAside();
        return;
    }
    layOut();
}

void GtkInboxWindow::layOut() {
    GtkWidget* widget = window_.get();
    realizeWithin(widget, nullptr);
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(widget, nullptr, &natural);
    // The placement is the body's; the window holds the shadow's band around it as well.
    const GdkRectangle placed = windowArea(*placed_);
    GtkAllocation area{0, 0, std::max(natural.width, placed.width), std::max(natural.height, placed.height)};
    gtk_widget_size_allocate(widget, &area);
}

// WebKit's first painting of a page waits, in the drawing of its view, for the web process to render
// it, cold; later ones find it warm. That first one happens here, at the body's size, in a window
// that no screen reaches and no window manager sees; the page is hidden to WebKit again once back.
void GtkInboxWindow::paintAside() {
    auto* content = dynamic_cast<GtkPanelContent*>(held_);
    GtkWidget* root = content ? content->widget() : nullptr;
    if (!root || gtk_widget_get_parent(root) != shell_.get()) {
        paintedAside_ = true;
        layOut();
        return;
    }
    const GdkRectangle body = X11Desktop::toX(*placed_);
    const int width = std::max(1, body.width), height = std::max(1, body.height);
    aside_ = Ref<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_POPUP));
    GtkWindow* aside = GTK_WINDOW(aside_.get());
    gtk_window_set_default_size(aside, width, height);
    gtk_window_move(aside, -width - offScreen, -height - offScreen);
    gtk_container_remove(GTK_CONTAINER(shell_.get()), root);
    gtk_container_add(GTK_CONTAINER(aside), root);
    // WebKit waits at most half a second in one drawing for the web process, and the page's first
    // rendering comes within a drawing or two of the first: a second on, it is done or given up.
    asideSignals_.push_back(connectAfter(content->page(), "draw", [this](GtkWidget*, cairo_t*) -> gboolean {
        if (!asideEnd_)
            asideEnd_ = Source::timeout(asideLasts, [this] {
                endAside();
                if (!gtk_widget_get_visible(window_.get()))
                    layOut();
                return G_SOURCE_REMOVE;
            });
        return FALSE;
    }));
    gtk_widget_show(aside_.get());
}

void GtkInboxWindow::endAside() {
    if (!aside_)
        return;
    asideEnd_.reset();
    asideSignals_.clear();
    paintedAside_ = true;
    GtkWidget* root = held_ ? GtkPanelContent::widgetOf(*held_) : nullptr;
    if (root && gtk_widget_get_parent(root) == aside_.get()) {
        gtk_container_remove(GTK_CONTAINER(aside_.get()), root);
        gtk_container_add(GTK_CONTAINER(shell_.get()), root);
    }
    gtk_widget_destroy(std::exchange(aside_, {}).get());
}

void GtkInboxWindow::orderOut() {
    awaitingMap_ = true;
    deferred_.reset();
    // A window the manager has not taken yet is one it will take first and then let go: shown again
    // before then, it is lost the same way.
    if (!withdrawing_ && gtk_widget_get_visible(window_.get()) && X11Desktop::windowManagerRuns()) {
        withdrawing_ = true;
        releaseWait_ = Source::timeout(releaseLasts, [this] {
            released();
            return G_SOURCE_REMOVE;
        });
    }
    gtk_widget_hide(window_.get());
}

void GtkInboxWindow::released() {
    withdrawing_ = false;
    releaseWait_.reset();
    if (const auto time = std::exchange(deferred_, std::nullopt))
        present(*time);
}

bool GtkInboxWindow::visible() const {
    return gtk_widget_get_visible(window_.get()) || deferred_.has_value();
}

bool GtkInboxWindow::key() const {
    // GTK drops its active flag while another connection holds the keyboard, as the global shortcut's
    // grab does during its own press: without asking X, that press would find the panel not in front
    // and show it again instead of hiding it.
    return gtk_window_is_active(window()) ||
           X11Desktop::holdsInputFocus(gtk_widget_get_window(window_.get()));
}

bool GtkInboxWindow::onActiveSpace() const {
    return X11Desktop::onCurrentDesktop(gtk_widget_get_window(window_.get()));
}

} // namespace pelloro
