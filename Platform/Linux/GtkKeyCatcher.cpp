#include "Platform/Linux/GtkKeyCatcher.h"

#include "Platform/Linux/KeySymMap.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/X11Keymap.h"

#include <gdk/gdkx.h>
#include <memory>
#include <vector>

namespace pelloro {

namespace {

using Modifiers = Shortcut::Modifiers;

// The app's code for an X key of the display the window is on; none off X11.
std::optional<std::uint16_t> appKeyCodeOn(GdkDisplay* display, unsigned xKeycode) {
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return std::nullopt;
    const auto keymap = X11Keymap::read(gdk_x11_display_get_xdisplay(display));
    return keymap ? keymap->appKeyCode(xKeycode) : std::nullopt;
}

} // namespace

std::optional<Modifiers> GtkKeyCatcher::modifierOf(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return Modifiers::control;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        return Modifiers::option;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return Modifiers::shift;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
        return Modifiers::command;
    default:
        return std::nullopt;
    }
}

Modifiers GtkKeyCatcher::heldAfter(guint state, guint keyval, bool pressed) {
    // GDK's real modifier bits are X's; Super may also come as GDK's own bit.
    Modifiers held = KeySymMap::modifiers(state & 0xFF);
    if (state & GDK_SUPER_MASK)
        held.insert(Modifiers::command);
    if (const auto modifier = modifierOf(keyval)) {
        if (pressed)
            held.insert(*modifier);
        else
            held.remove(*modifier);
    }
    return held;
}

std::optional<KeyStroke>
GtkKeyCatcher::translate(const GdkEventKey& event,
                         const std::function<std::optional<std::uint16_t>(unsigned)>& appKeyCode) {
    const bool pressed = event.type == GDK_KEY_PRESS;
    const Modifiers held = heldAfter(event.state, event.keyval, pressed);
    if (modifierOf(event.keyval))
        return KeyStroke{KeyStroke::Kind::modifiersChanged, std::nullopt, held};
    if (!pressed)
        return std::nullopt;
    return KeyStroke{KeyStroke::Kind::keyDown, appKeyCode ? appKeyCode(event.hardware_keycode) : std::nullopt,
                     held};
}

Subscription GtkKeyCatcher::catchKeys(std::function<void(const KeyStroke&)> handler) {
    auto connections = std::make_shared<std::vector<SignalConnection>>();
    auto shared = std::make_shared<std::function<void(const KeyStroke&)>>(std::move(handler));
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        connections->push_back(
            connect(window, "event", [shared](GtkWidget* widget, GdkEvent* event) -> gboolean {
                if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE)
                    return FALSE;
                const auto stroke = translate(event->key, [widget](unsigned xKeycode) {
                    return appKeyCodeOn(gtk_widget_get_display(widget), xKeycode);
                });
                // A copy: the handler may end this catch, and with it the closure holding `shared`.
                if (stroke)
                    if (auto hear = shared)
                        (*hear)(*stroke);
                return TRUE;
            }));
    }
    g_list_free(windows);
    return Subscription([connections] { connections->clear(); });
}

} // namespace pelloro
