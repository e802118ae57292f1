#include "Platform/Linux/GtkScreenWindow.h"

#include "Platform/Linux/GtkViewRenderer.h"
#include "Platform/Linux/X11Desktop.h"

namespace pelloro {

namespace {

// The provider goes on each widget of the bar: a widget's own provider does not reach its children,
// and the theme's title and close button would keep their light-desktop ink on a dark bar. The bar
// makes its buttons when it is realized, so this runs again on each show; a mark keeps it to once a
// widget.
void addProviderThroughout(GtkWidget* widget, GtkStyleProvider* provider) {
    static constexpr char mark[] = "pelloro-screen-window-ink";
    if (!g_object_get_data(G_OBJECT(widget), mark)) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), provider,
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data(G_OBJECT(widget), mark, GINT_TO_POINTER(1));
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                addProviderThroughout(child, static_cast<GtkStyleProvider*>(data));
            },
            provider);
}

} // namespace

GtkScreenWindow::GtkScreenWindow(Appearance& appearance, Style style)
    : appearance_(appearance), host_(appearance),
      window_(Ref<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      css_(Ref<GtkCssProvider>::adopt(gtk_css_provider_new())), forTyping_(style.forTyping) {
    GtkWindow* window = this->window();
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);

    // The bar's own title widget, so a hidden title stays out of the bar but not out of the window
    // list and screen readers.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    GtkWidget* title = gtk_label_new(style.titleShown ? style.title.c_str() : "");
    gtk_style_context_add_class(gtk_widget_get_style_context(title), "title");
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), title);
    gtk_widget_set_name(bar, "screen-window-bar");
    gtk_window_set_titlebar(window, bar);
    gtk_window_set_title(window, style.title.c_str());
    gtk_container_add(GTK_CONTAINER(window), host_.widget());
    gtk_widget_show_all(bar);
    gtk_widget_show(host_.widget());

    gtk_style_context_add_provider(gtk_widget_get_style_context(window_.get()),
                                   GTK_STYLE_PROVIDER(css_.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    addProviderThroughout(bar, GTK_STYLE_PROVIDER(css_.get()));
    applyBackground();
    appearanceChanged_ = appearance_.observe([this] { applyBackground(); });

    // Closing hides: the window and its screen's state stay for the next show.
    deleted_ = connect(window_.get(), "delete-event", [this](GtkWidget* widget, GdkEvent*) -> gboolean {
        gtk_widget_hide(widget);
        if (onClose)
            onClose();
        return TRUE;
    });
    keyPressed_ = connect(window_.get(), "key-press-event", [this](GtkWidget*, GdkEvent* event) -> gboolean {
        return pressKeyButton(event->key);
    });
    activeChanged_ = connect(window_.get(), "notify::is-active", [this](GObject*, GParamSpec*) {
        if (!gtk_window_is_active(this->window()) && visible() && onFocusLost)
            onFocusLost();
    });
    // The screen's background moves the window, as the title bar does. Controls and selectable texts
    // have windows of their own and take their presses; what reaches the window's own is background.
    gtk_widget_add_events(window_.get(), GDK_BUTTON_PRESS_MASK);
    pressed_ =
        connect(window_.get(), "button-press-event", [this](GtkWidget* widget, GdkEvent* event) -> gboolean {
            const GdkEventButton& press = event->button;
            if (press.type != GDK_BUTTON_PRESS || press.button != GDK_BUTTON_PRIMARY ||
                press.window != gtk_widget_get_window(widget))
                return FALSE;
            int x = 0, y = 0;
            GtkAllocation screen;
            gtk_widget_get_allocation(host_.widget(), &screen);
            if (!gtk_widget_translate_coordinates(widget, host_.widget(), int(press.x), int(press.y), &x,
                                                  &y) ||
                x < 0 || y < 0 || x >= screen.width || y >= screen.height)
                return FALSE;
            gtk_window_begin_move_drag(this->window(), int(press.button), int(press.x_root),
                                       int(press.y_root), press.time);
            return TRUE;
        });
}

GtkScreenWindow::~GtkScreenWindow() {
    deleted_.disconnect();
    keyPressed_.disconnect();
    activeChanged_.disconnect();
    pressed_.disconnect();
    gtk_widget_destroy(window_.get());
}

view::Rgba GtkScreenWindow::background(view::ColorScheme scheme) {
    return scheme == view::ColorScheme::dark ? view::Rgba{0x16 / 255.0, 0x18 / 255.0, 0x1B / 255.0, 1}
                                             : view::Rgba{0xF1 / 255.0, 0xEC / 255.0, 0xE2 / 255.0, 1};
}

view::Rgba GtkScreenWindow::ink(view::ColorScheme scheme) {
    return scheme == view::ColorScheme::dark ? view::Rgba{0xEC / 255.0, 0xE8 / 255.0, 0xE1 / 255.0, 1}
                                             : view::Rgba{0x16 / 255.0, 0x18 / 255.0, 0x1B / 255.0, 1};
}

void GtkScreenWindow::applyBackground() {
    const auto scheme = appearance_.colorScheme();
    // The title bar takes the window's colour: it reads as part of the screen, not as a frame.
    const std::string css = "window, #screen-window-bar { background: " + cssColor(background(scheme)) +
                            "; background-image: none; border: none; box-shadow: none; }"
                            // Without a compositor GTK frames the window with a band of the theme's;
                            // the screen's colour reaches the edge instead.
                            " window.solid-csd, window.solid-csd decoration { padding: 0; margin: 0;"
                            " border: none; border-radius: 0; box-shadow: none; }"
                            " #screen-window-bar, #screen-window-bar label, #screen-window-bar button,"
                            " #screen-window-bar image { color: " +
                            cssColor(ink(scheme)) + "; }";
    gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1, nullptr);
}

void GtkScreenWindow::show() {
    GtkWindow* window = this->window();
    if (!placed_) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        placed_ = true;
    }
    host_.update();
    gtk_widget_show(window_.get());
    addProviderThroughout(gtk_window_get_titlebar(window), GTK_STYLE_PROVIDER(css_.get()));
    gtk_window_present_with_time(window, X11Desktop::requestTime(window_.get(), 0));
    clearFocus();
    if (GtkWidget* field = forTyping_ ? findTextField(host_.widget()) : nullptr)
        gtk_widget_grab_focus(field);
}

bool GtkScreenWindow::pressKeyButton(const GdkEventKey& event) {
    constexpr guint held = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK;
    const bool enter = event.keyval == GDK_KEY_Return || event.keyval == GDK_KEY_KP_Enter ||
                       event.keyval == GDK_KEY_ISO_Enter;
    // Return writes a line break in a field of several lines; Ctrl+Return is the way to send from it.
    const bool controlEnter = forTyping_ && enter && (event.state & held) == GDK_CONTROL_MASK;
    if ((event.state & held) && !controlEnter)
        return false;
    view::ButtonKey key;
    switch (event.keyval) {
    case GDK_KEY_Escape:
        key = view::ButtonKey::cancelAction;
        break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        key = view::ButtonKey::defaultAction;
        if (GtkWidget* focus = gtk_window_get_focus(window());
            !controlEnter && focus &&
            (GTK_IS_BUTTON(focus) || GTK_IS_SWITCH(focus) || GTK_IS_ENTRY(focus) || GTK_IS_TEXT_VIEW(focus)))
            return false;
        break;
    default:
        return false;
    }
    GtkWidget* button = findKeyButton(host_.widget(), key);
    if (!button || !gtk_widget_is_sensitive(button))
        return false;
    gtk_button_clicked(GTK_BUTTON(button));
    return true;
}

void GtkScreenWindow::close() {
    gtk_widget_hide(window_.get());
}

bool GtkScreenWindow::visible() const {
    return gtk_widget_get_visible(window_.get());
}

std::optional<std::string> GtkScreenWindow::focusedControl() const {
    GtkWidget* focus = gtk_window_get_focus(window());
    if (!focus)
        return std::nullopt;
    if (GTK_IS_ENTRY(focus) || GTK_IS_TEXT_VIEW(focus))
        return "text field";
    if (GTK_IS_TOGGLE_BUTTON(focus) || GTK_IS_SWITCH(focus))
        return "toggle";
    if (GTK_IS_BUTTON(focus))
        return "button";
    return std::string(G_OBJECT_TYPE_NAME(focus));
}

void GtkScreenWindow::clearFocus() {
    // A selectable text selects itself whole when GTK gives it the first focus; that is not the
    // user's selection.
    if (GtkWidget* focus = gtk_window_get_focus(window()); focus && GTK_IS_LABEL(focus))
        gtk_label_select_region(GTK_LABEL(focus), 0, 0);
    gtk_window_set_focus(window(), nullptr);
}

std::unique_ptr<ScreenWindow> GtkScreenWindows::make(ScreenWindow::Style style) {
    return std::make_unique<GtkScreenWindow>(appearance_, std::move(style));
}

} // namespace pelloro
