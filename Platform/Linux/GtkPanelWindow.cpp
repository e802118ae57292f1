#include "Platform/Linux/GtkPanelWindow.h"

#include "Platform/Linux/GtkPanelContent.h"

#include <array>
#include <gdk/gdkx.h>
#include <string_view>

namespace pelloro {

namespace {

// How wide the resize handles along the edges are, and how far the corner ones reach.
constexpr int edge = 5;
// The panel's own edge, a hairline inside its frame: the window manager draws it no frame, and a light
// window behind would otherwise run into it.
constexpr double hairline = 1;
constexpr view::Rgba edgeColour{0, 0, 0, 0.22};
constexpr int corner = 12;

// A utility window floats as a tool beside the user's work, out of the window list. Weston's X window
// manager (weston 10) leaves one off its screen for good when the window's surface reaches it after
// the map, which a busy machine makes likely; there the panel is an ordinary window.
GdkWindowTypeHint typeHint() {
    GdkScreen* screen = gdk_screen_get_default();
    const bool weston = screen && GDK_IS_X11_SCREEN(screen) &&
                        std::string_view(gdk_x11_screen_get_window_manager_name(screen)) == "Weston WM";
    return weston ? GDK_WINDOW_TYPE_HINT_NORMAL : GDK_WINDOW_TYPE_HINT_UTILITY;
}

struct Handle {
    GdkWindowEdge edge;
    GtkAlign halign;
    GtkAlign valign;
    int width;
    int height;
    const char* cursor;
};

constexpr std::array<Handle, 8> handles{{
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, edge, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, edge, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, edge, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, edge, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, corner, corner, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, corner, corner, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, corner, corner, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, corner, corner, "se-resize"},
}};

} // namespace

GtkPanelWindow::GtkPanelWindow(Rect frame, view::Rgba background)
    : window_(background, WindowShadow::whereComposited) {
    GtkWindow* window = this->window();
    gtk_window_set_role(window, "panel");
    gtk_window_set_type_hint(window, typeHint());
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_decorated(window, FALSE);
    window_.setMinimumSize(minimumSize);
    gtk_widget_add_events(window_.widget(), GDK_VISIBILITY_NOTIFY_MASK);
    addEdges();
    addHairline();
    window_.setFrame(frame);

    window_.onKey = [this](WindowKeys::Command command) {
        if (command == WindowKeys::Command::fullScreen) {
            if (auto full = onFullScreen)
                full("keyboard");
        } else if (auto cancel = onCancel) {
            cancel();
        }
    };
    window_.onFocusChanged = [this] {
        // The global shortcut reads X on a connection of its own: it can show the panel again before
        // GTK reads the focus loss of the hide just before, which is no click away.
        if (!window_.key() && !window_.awaitingMap())
            if (auto resign = onResignKey)
                resign();
    };
    window_.onUserFrameChange = [this] {
        if (auto changed = onFrameChanged)
            changed();
    };
    signals_.push_back(connect(window_.widget(), "visibility-notify-event",
                               [this](GtkWidget*, GdkEventVisibility* event) -> gboolean {
                                   obscured_ = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
                                   return FALSE;
                               }));
    // Made again for a compositor coming or going: the paints come from the new window's clock.
    signals_.push_back(connectAfter(window_.widget(), "realize", [this](GtkWidget*) {
        afterPaint_.disconnect();
        if (!paintWaiters_.empty())
            watchPaints();
    }));
}

GtkPanelWindow::~GtkPanelWindow() {
    stopFade();
    afterPaint_.disconnect();
    signals_.clear();
    later_.clear();
}

void GtkPanelWindow::addHairline() {
    // A widget without a window of its own: it draws, but takes no input from what lies under it.
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_can_focus(line, FALSE);
    connect(line, "draw", line, [](GtkWidget* self, cairo_t* cr) -> gboolean {
        const double width = gtk_widget_get_allocated_width(self);
        const double height = gtk_widget_get_allocated_height(self);
        cairo_set_source_rgba(cr, edgeColour.red, edgeColour.green, edgeColour.blue, edgeColour.alpha);
        cairo_set_line_width(cr, hairline);
        cairo_rectangle(cr, hairline / 2, hairline / 2, width - hairline, height - hairline);
        cairo_stroke(cr);
        return FALSE;
    });
    gtk_overlay_add_overlay(window_.shell(), line);
    // Over the web view and the strip, but every press goes through to them.
    gtk_overlay_set_overlay_pass_through(window_.shell(), line, TRUE);
    gtk_widget_show(line);
}

// The window has no frame of its own: these strips along its edges hand a press to the window manager
// as a resize, and show the resize pointer over them.
void GtkPanelWindow::addEdges() {
    for (const Handle& handle : handles) {
        GtkWidget* box = gtk_event_box_new();
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
        gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
        gtk_widget_set_halign(box, handle.halign);
        gtk_widget_set_valign(box, handle.valign);
        gtk_widget_set_size_request(box, handle.width, handle.height);
        gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
        gtk_overlay_add_overlay(window_.shell(), box);
        gtk_widget_show(box);
        GtkWindow* window = this->window();
        connect(box, "button-press-event", box,
                [window, handle](GtkWidget*, GdkEventButton* event) -> gboolean {
                    if (event->button != GDK_BUTTON_PRIMARY)
                        return FALSE;
                    gtk_window_begin_resize_drag(window, handle.edge, static_cast<int>(event->button),
                                                 static_cast<int>(event->x_root),
                                                 static_cast<int>(event->y_root), event->time);
                    return TRUE;
                });
        // The handle's window is input-only: the pointer shown over it is the window's own.
        connect(box, "enter-notify-event", box, [window, handle](GtkWidget*, GdkEventCrossing*) -> gboolean {
            if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
                const auto cursor = Ref<GdkCursor>::adopt(
                    gdk_cursor_new_from_name(gdk_window_get_display(surface), handle.cursor));
                gdk_window_set_cursor(surface, cursor.get());
            }
            return FALSE;
        });
        connect(box, "leave-notify-event", box, [window](GtkWidget*, GdkEventCrossing*) -> gboolean {
            if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window)))
                gdk_window_set_cursor(surface, nullptr);
            return FALSE;
        });
    }
}

void GtkPanelWindow::present(UserTime time) {
    window_.present(time);
}

void GtkPanelWindow::prepare(Rect frame) {
    if (window_.visible())
        return;
    window_.setFrame(frame);
    window_.prepare();
}

void GtkPanelWindow::orderOut() {
    stopFade();
    // Hidden before its frame was painted: that frame never comes.
    paintWaiters_.clear();
    window_.orderOut();
}

bool GtkPanelWindow::onScreen() const {
    GdkWindow* surface = gtk_widget_get_window(window_.widget());
    return visible() && surface && gdk_window_is_viewable(surface) && !obscured_ && onActiveSpace();
}

double GtkPanelWindow::alpha() const {
    return gtk_widget_get_opacity(window_.widget());
}

void GtkPanelWindow::setAlpha(double alpha) {
    stopFade();
    gtk_widget_set_opacity(window_.widget(), alpha);
}

void GtkPanelWindow::fade(double alpha, Seconds duration, std::function<double(double)> curve,
                          std::function<void()> done) {
    stopFade();
    GtkWidget* widget = window_.widget();
    if (!gtk_widget_get_mapped(widget) || !gdk_screen_is_composited(gtk_widget_get_screen(widget)) ||
        duration <= Seconds(0)) {
        gtk_widget_set_opacity(widget, alpha);
        later(std::move(done));
        return;
    }
    fade_ = Fade{this->alpha(), alpha, duration, std::move(curve), std::move(done)};
    tick_ = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock* clock, gpointer self) -> gboolean {
            auto* window = static_cast<GtkPanelWindow*>(self);
            window->tick(clock);
            return window->tick_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void GtkPanelWindow::tick(GdkFrameClock* clock) {
    if (!fade_)
        return;
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    if (fade_->start < 0)
        fade_->start = now;
    const double progress = static_cast<double>(now - fade_->start) / 1e6 / fade_->duration.count();
    if (progress < 1) {
        gtk_widget_set_opacity(window_.widget(),
                               fade_->from + (fade_->to - fade_->from) *
                                                 (fade_->curve ? fade_->curve(progress) : progress));
        return;
    }
    gtk_widget_set_opacity(window_.widget(), fade_->to);
    auto done = std::move(fade_->done);
    fade_.reset();
    // The tick callback goes when it answers: it is only forgotten here.
    tick_ = 0;
    later(std::move(done));
}

void GtkPanelWindow::stopFade() {
    fade_.reset();
    if (tick_)
        gtk_widget_remove_tick_callback(window_.widget(), std::exchange(tick_, 0));
}

void GtkPanelWindow::later(std::function<void()> done) {
    std::erase_if(later_, [](const Source& source) { return g_source_is_destroyed(source.get()); });
    if (!done)
        return;
    later_.push_back(Source::attach(g_idle_source_new(), [done = std::move(done)]() -> gboolean {
        auto run = done;
        run();
        return G_SOURCE_REMOVE;
    }));
}

void GtkPanelWindow::whenPainted(std::function<void()> done) {
    paintWaiters_.push_back(std::move(done));
    GtkWidget* widget = window_.widget();
    gtk_widget_realize(widget);
    watchPaints();
    gtk_widget_queue_draw(widget);
}

void GtkPanelWindow::watchPaints() {
    if (afterPaint_.connected())
        return;
    if (GdkWindow* surface = gtk_widget_get_window(window_.widget()))
        if (GdkFrameClock* clock = gdk_window_get_frame_clock(surface))
            afterPaint_ = connect(clock, "after-paint", [this](GdkFrameClock*) { painted(); });
}

void GtkPanelWindow::painted() {
    if (!gtk_widget_get_mapped(window_.widget()) || paintWaiters_.empty())
        return;
    auto waiting = std::move(paintWaiters_);
    paintWaiters_.clear();
    for (auto& done : waiting)
        if (done)
            done();
}

bool GtkPanelWindow::hasSheet() const {
    GList* windows = gtk_window_list_toplevels();
    bool found = false;
    for (GList* item = windows; item && !found; item = item->next) {
        GtkWindow* other = GTK_WINDOW(item->data);
        found = other != window() && gtk_window_get_window_type(other) == GTK_WINDOW_TOPLEVEL &&
                gtk_widget_get_visible(GTK_WIDGET(other)) && gtk_window_get_transient_for(other) == window();
    }
    g_list_free(windows);
    return found;
}

bool GtkPanelWindow::focusInChild() const {
    if (PanelContent* held = window_.held())
        if (auto* content = dynamic_cast<GtkPanelContent*>(held); content && content->menu())
            return true;
    GList* windows = gtk_window_list_toplevels();
    bool found = false;
    for (GList* item = windows; item && !found; item = item->next) {
        GtkWindow* other = GTK_WINDOW(item->data);
        found = other != window() && gtk_widget_get_visible(GTK_WIDGET(other)) &&
                gtk_window_get_transient_for(other) == window() &&
                (gtk_window_is_active(other) || gtk_window_get_window_type(other) == GTK_WINDOW_POPUP);
    }
    g_list_free(windows);
    return found;
}

} // namespace pelloro
