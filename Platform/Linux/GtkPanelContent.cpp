#include "Platform/Linux/GtkPanelContent.h"

#include "Platform/Linux/GtkNativeView.h"

#include <cmath>

namespace pelloro {

namespace {

// The menu sits this far below the button it drops from.
constexpr int menuGap = 4;

GdkModifierType modifiers(const KeyHint& keys) {
    unsigned mask = 0;
    if (keys.ctrl)
        mask |= GDK_CONTROL_MASK;
    if (keys.alt)
        mask |= GDK_MOD1_MASK;
    if (keys.shift)
        mask |= GDK_SHIFT_MASK;
    if (keys.super)
        mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

int clicks(GdkEventType type) {
    switch (type) {
    case GDK_2BUTTON_PRESS:
        return 2;
    case GDK_3BUTTON_PRESS:
        return 3;
    default:
        return 1;
    }
}

} // namespace

GtkPanelContent::GtkPanelContent(Appearance& appearance, NativeView& web)
    : root_(Ref<GtkWidget>::retain(gtk_overlay_new())), overlay_(appearance), strip_(appearance),
      dragArea_(Ref<GtkWidget>::retain(gtk_event_box_new())) {
    GtkWidget* webWidget = GtkNativeView::widgetOf(web);
    page_ = Ref<GtkWidget>::retain(webWidget ? webWidget : gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_widget_set_hexpand(page_.get(), TRUE);
    gtk_widget_set_vexpand(page_.get(), TRUE);
    // The web view may still sit in a window of the web controller's own making.
    if (GtkWidget* parent = gtk_widget_get_parent(page_.get()))
        gtk_container_remove(GTK_CONTAINER(parent), page_.get());
    gtk_container_add(GTK_CONTAINER(root_.get()), page_.get());
    gtk_widget_show(page_.get());

    gtk_overlay_add_overlay(GTK_OVERLAY(root_.get()), overlay_.widget());
    gtk_widget_show(overlay_.widget());

    GtkWidget* area = dragArea_.get();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(area), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(area), FALSE);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    gtk_widget_set_valign(area, GTK_ALIGN_START);
    gtk_widget_set_hexpand(area, TRUE);
    gtk_container_add(GTK_CONTAINER(area), strip_.widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(root_.get()), area);
    gtk_widget_show_all(area);
    gtk_widget_show(root_.get());

    signals_.push_back(connect(area, "button-press-event",
                               [this](GtkWidget*, GdkEventButton* event) { return pressed(event); }));
    signals_.push_back(connect(area, "motion-notify-event",
                               [this](GtkWidget*, GdkEventMotion* event) { return moved(event); }));
    signals_.push_back(connect(area, "button-release-event", [this](GtkWidget*, GdkEventButton*) -> gboolean {
        press_.reset();
        return FALSE;
    }));
    auto shownChanged = [this](GtkWidget*) {
        if (auto changed = onShownChanged)
            changed();
    };
    signals_.push_back(connect(root_.get(), "map", shownChanged));
    signals_.push_back(connect(root_.get(), "unmap", shownChanged));
}

GtkPanelContent::~GtkPanelContent() {
    signals_.clear();
    if (menu_)
        gtk_widget_destroy(menu_.get());
    if (GtkWidget* parent = gtk_widget_get_parent(root_.get()))
        gtk_container_remove(GTK_CONTAINER(parent), root_.get());
}

GtkWidget* GtkPanelContent::widgetOf(PanelContent& content) {
    auto* native = dynamic_cast<GtkPanelContent*>(&content);
    return native ? native->widget() : nullptr;
}

void GtkPanelContent::setOverlayShown(bool shown) {
    gtk_widget_set_visible(overlay_.widget(), shown);
}

void GtkPanelContent::setStripHeight(double points) {
    gtk_widget_set_size_request(dragArea_.get(), -1, static_cast<int>(std::lround(points)));
}

void GtkPanelContent::focusPage() {
    if (gtk_widget_get_can_focus(page_.get()))
        gtk_widget_grab_focus(page_.get());
}

bool GtkPanelContent::shown() const {
    return gtk_widget_get_mapped(root_.get());
}

GtkWidget* GtkPanelContent::menu() const {
    return menu_ && gtk_widget_get_visible(menu_.get()) ? menu_.get() : nullptr;
}

void GtkPanelContent::popUpMenu(std::vector<MenuRow> rows) {
    if (menu_)
        gtk_widget_destroy(menu_.get());
    rows_ = std::move(rows);
    menu_ = Ref<GtkWidget>::retain(gtk_menu_new());
    GtkWidget* menu = menu_.get();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const MenuRow& row = rows_[i];
        if (row.isSeparator()) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* item = gtk_menu_item_new_with_label(row.title.c_str());
        if (row.keys && !row.keys->key.empty()) {
            const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(row.keys->key.front()));
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), keyval,
                                      modifiers(*row.keys));
        }
        // The item lives as long as the menu, which goes before the rows do.
        connect(item, "activate", item, [this, i](GtkMenuItem*) {
            // A copy: the row may replace the menu, and with it the rows.
            if (i < rows_.size())
                if (auto run = rows_[i].run)
                    run();
        });
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), root_.get(), nullptr);
    g_object_set(menu, "rect-anchor-dy", menuGap, nullptr);

    GdkEvent* event = gtk_get_current_event();
    GtkWidget* clicked = event ? gtk_get_event_widget(event) : nullptr;
    // Under the button being clicked; without one (a key, a test), under the strip's leading edge.
    const bool underClicked = clicked && gtk_widget_is_ancestor(clicked, root_.get());
    gtk_menu_popup_at_widget(GTK_MENU(menu), underClicked ? clicked : dragArea_.get(), GDK_GRAVITY_SOUTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, event);
    if (event)
        gdk_event_free(event);
}

// A press that a control of the strip (the pin, More...) takes is no press on the strip's empty part.
bool GtkPanelContent::onControl(GdkEventButton* event) const {
    for (GtkWidget* widget = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
         widget && widget != dragArea_.get(); widget = gtk_widget_get_parent(widget))
        if (GTK_IS_BUTTON(widget))
            return true;
    return false;
}

gboolean GtkPanelContent::pressed(GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY || !onStripPress || onControl(event))
        return FALSE;
    press_.reset();
    auto ask = onStripPress;
    if (ask(clicks(event->type)))
        press_ = Press{event->button, event->x_root, event->y_root, event->time};
    return TRUE;
}

// A move starts once the pointer went past the toolkit's drag threshold, so that the clicks of a double
// click reach the strip before the window manager takes the pointer.
gboolean GtkPanelContent::moved(GdkEventMotion* event) {
    if (!press_)
        return FALSE;
    // The release may have gone to another widget: a move needs the button still held.
    if (!(event->state & GDK_BUTTON1_MASK)) {
        press_.reset();
        return FALSE;
    }
    GtkWidget* top = gtk_widget_get_toplevel(root_.get());
    if (!GTK_IS_WINDOW(top))
        return FALSE;
    if (!gtk_drag_check_threshold(root_.get(), static_cast<int>(press_->x), static_cast<int>(press_->y),
                                  static_cast<int>(event->x_root), static_cast<int>(event->y_root)))
        return TRUE;
    const Press press = *press_;
    press_.reset();
    gtk_window_begin_move_drag(GTK_WINDOW(top), static_cast<int>(press.button), static_cast<int>(press.x),
                               static_cast<int>(press.y), press.time);
    return TRUE;
}

} // namespace pelloro
