// Shared helpers of the GTK tests: starting GTK once, running the main loop a little, and finding
// widgets in a rendered tree.
#pragma once

#include "Platform/Linux/Ownership.h"

#include <functional>
#include <gtk/gtk.h>
#include <string>

namespace pelloro::testing {

// GTK initialised on a display; false (and the test should skip) when there is none.
inline bool gtkAvailable() {
    static const bool available = [] {
        if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
            return false;
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return available;
}

// Runs the main loop for `rounds` turns of 2 ms each: long enough for the X server and the session
// bus to answer what the test just did. (Real round trips; nothing here measures time.)
inline void pump(int rounds = 20) {
    bool due = false;
    const auto timer = Source::timeout(static_cast<guint>(2 * rounds), [&due]() -> gboolean {
        due = true;
        return G_SOURCE_REMOVE;
    });
    while (!due)
        g_main_context_iteration(nullptr, TRUE);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// Runs the main loop until `done` holds, for at most `rounds` turns of 2 ms; answers `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int rounds = 2500) {
    for (int i = 0; i < rounds && !done(); ++i)
        pump(1);
    return done();
}

// Tells `window` it has the keyboard focus (or, `in` false, that it lost it), as the window manager
// would: other windows on a shared test display must not decide which control counts as focused.
inline void giveKeyboardFocus(GtkWidget* window, bool in = true) {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = in;
    gtk_widget_send_focus_change(window, event);
    gdk_event_free(event);
}

// Hands `window` a key press or release as the X server would deliver it: with the keyboard device
// and the hardware code of a key that types `keyval`, which GTK's key bindings go by.
inline void sendKey(GtkWidget* window, GdkEventType type, guint keyval, guint state = 0) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window)), keyval,
                                          &keys, &count) &&
        count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

inline GtkWidget* findWidget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& matches) {
    if (matches(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item && !found; item = item->next)
        found = findWidget(GTK_WIDGET(item->data), matches);
    g_list_free(children);
    return found;
}

inline std::string accessibleName(GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name ? name : "";
}

inline GtkWidget* findButton(GtkWidget* top, const std::string& name) {
    return findWidget(top, [&](GtkWidget* w) { return GTK_IS_BUTTON(w) && accessibleName(w) == name; });
}

inline GtkWidget* findLabel(GtkWidget* top, const std::string& text) {
    return findWidget(
        top, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w)); });
}

} // namespace pelloro::testing

#define PELLORO_REQUIRE_GTK()                                                                                \
    do {                                                                                                     \
        if (!::pelloro::testing::gtkAvailable())                                                             \
            GTEST_SKIP() << "no X display: run under xvfb-run (scripts/test does)";                          \
    } while (false)
