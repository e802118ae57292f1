#include "Platform/Linux/GtkScreenWindow.h"

#include "Platform/Linux/GtkViewRenderer.h"
#include "Platform/Linux/X11Desktop.h"

namespace pelloro {

GtkScreenWindow::GtkScreenWindow(Appearance& appearance, Style style)
    : appearance_(appearance), host_(appearance),
      window_(Ref<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      css_(Ref<GtkCssProvider>::adopt(gtk_css_provider_new())) {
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
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    applyBackground();
    appearanceChanged_ = appearance_.observe([this] { applyBackground(); });

    // Closing hides: the window and its screen's state stay for the next show.
    deleted_ = connect(window_.get(), "delete-event", [this](GtkWidget* widget, GdkEvent*) -> gboolean {
        gtk_widget_hide(widget);
        if (onClose)
            onClose();
        return TRUE;
    });
}

GtkScreenWindow::~GtkScreenWindow() {
    deleted_.disconnect();
    gtk_widget_destroy(window_.get());
}

view::Rgba GtkScreenWindow::background(view::ColorScheme scheme) {
    return scheme == view::ColorScheme::dark ? view::Rgba{0x16 / 255.0, 0x18 / 255.0, 0x1B / 255.0, 1}
                                             : view::Rgba{0xF1 / 255.0, 0xEC / 255.0, 0xE2 / 255.0, 1};
}

void GtkScreenWindow::applyBackground() {
    const auto colour = cssColor(background(appearance_.colorScheme()));
    // The title bar takes the window's colour: it reads as part of the screen, not as a frame.
    const std::string css = "window, #screen-window-bar { background: " + colour +
                            "; background-image: none; border: none; box-shadow: none; }";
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
    gtk_window_present_with_time(window, X11Desktop::requestTime(window_.get(), 0));
    clearFocus();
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
    gtk_window_set_focus(window(), nullptr);
}

std::unique_ptr<ScreenWindow> GtkScreenWindows::make(ScreenWindow::Style style) {
    return std::make_unique<GtkScreenWindow>(appearance_, std::move(style));
}

} // namespace pelloro
