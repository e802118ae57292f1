#include "Platform/Linux/GtkInputMonitor.h"

namespace pelloro {

GtkInputMonitor::GtkInputMonitor() {
    gdk_event_handler_set(
        [](GdkEvent* event, gpointer data) {
            if (auto seen = translate(event))
                static_cast<GtkInputMonitor*>(data)->watchers_.notify(*seen);
            gtk_main_do_event(event);
        },
        this, nullptr);
}

GtkInputMonitor::~GtkInputMonitor() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
}

std::optional<InputEvent> GtkInputMonitor::translate(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS: {
        const guint key = event->key.keyval;
        const bool tab = key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_KP_Tab;
        return InputEvent{InputEvent::Kind::keyDown, tab ? InputEvent::tab : InputEvent::unknownKey};
    }
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        return InputEvent{InputEvent::Kind::mouseDown};
    case GDK_MAP:
        if (event->any.window && gdk_window_get_window_type(event->any.window) == GDK_WINDOW_TOPLEVEL)
            return InputEvent{InputEvent::Kind::windowShown};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace pelloro
