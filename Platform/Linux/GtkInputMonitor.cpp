/*
 * While it exists, its GDK event handler stands in front of GTK's own: it reduces an event to a
 * key, press or window-shown notice if it is one of those, tells the watchers, and then passes the
 * event to GTK.
 */
#include "Platform/Linux/GtkInputMonitor.h"

#include "Platform/Linux/Ownership.h"

namespace pelloro {

GtkInputMonitor::GtkInputMonitor() {
    // GDK keeps the handler until another is set, which the destructor does.
    auto look = [this](GdkEvent* event) {
        if (auto seen = translate(event))
            watchers_.notify(*seen);
        // GDK delivers events to this handler alone, so without this call no widget would receive
        // any.
        gtk_main_do_event(event);
    };
    using Look = decltype(look);
    gdk_event_handler_set(Callback::trampoline<Look>, Callback::box(std::move(look)), &Callback::unbox<Look>);
}

GtkInputMonitor::~GtkInputMonitor() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
}

std::optional<InputEvent> GtkInputMonitor::translate(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS: {
        const guint key = event->key.keyval;
        // Shift+Tab usually arrives as ISO_Left_Tab, not as Tab with a modifier.
        const bool tab = key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_KP_Tab;
        return InputEvent{InputEvent::Kind::keyDown, tab ? InputEvent::tab : InputEvent::unknownKey};
    }
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        return InputEvent{InputEvent::Kind::mouseDown};
    case GDK_MAP:
        // Menus and tooltips are usually temporary windows, so their mapping goes unreported.
        if (event->any.window && gdk_window_get_window_type(event->any.window) == GDK_WINDOW_TOPLEVEL)
            return InputEvent{InputEvent::Kind::windowShown};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace pelloro
