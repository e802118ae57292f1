/*
 * Turns the raw key events of the app's windows into strokes made of an app key code and the
 * modifiers held. A catch connects one handler to each toplevel; key events go through
 * `translate`, which asks `appKeyCode` for the code, while a focus loss goes through `keysDown`
 * and `heldAtFocusLoss`. The mapping from hardware key to code runs the code-to-key lookup over
 * the known codes and keeps those that lead to the pressed key.
 */
#include "Platform/Linux/GtkKeyCatcher.h"

#include "PelloroCore/KeyCode.h"
#include "Platform/Linux/KeySymMap.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/X11Keymap.h"

#include <gdk/gdkx.h>
#include <memory>
#include <string_view>
#include <vector>

namespace pelloro {

namespace {

using Modifiers = Shortcut::Modifiers;

// Where the keys that type a character sit on every keyboard that XKB's evdev rules describe (X11 and
// Wayland alike): the XKB key name and its hardware key code. The fallback for a layout on which no
// key types the code's character at all.
struct Place {
    std::string_view name;
    unsigned keycode;
};
constexpr Place places[] = {
    {"TLDE", 49}, {"AE01", 10}, {"AE02", 11}, {"AE03", 12}, {"AE04", 13}, {"AE05", 14}, {"AE06", 15},
    {"AE07", 16}, {"AE08", 17}, {"AE09", 18}, {"AE10", 19}, {"AE11", 20}, {"AE12", 21}, {"AD01", 24},
    {"AD02", 25}, {"AD03", 26}, {"AD04", 27}, {"AD05", 28}, {"AD06", 29}, {"AD07", 30}, {"AD08", 31},
    {"AD09", 32}, {"AD10", 33}, {"AD11", 34}, {"AD12", 35}, {"AC01", 38}, {"AC02", 39}, {"AC03", 40},
    {"AC04", 41}, {"AC05", 42}, {"AC06", 43}, {"AC07", 44}, {"AC08", 45}, {"AC09", 46}, {"AC10", 47},
    {"AC11", 48}, {"BKSL", 51}, {"AB01", 52}, {"AB02", 53}, {"AB03", 54}, {"AB04", 55}, {"AB05", 56},
    {"AB06", 57}, {"AB07", 58}, {"AB08", 59}, {"AB09", 60}, {"AB10", 61},
};

// The hardware key for an app key code, found as the X11 hot key finds it.
std::optional<unsigned> keycodeOf(GdkKeymap* keymap, std::uint16_t code) {
    const auto keySym = KeySymMap::keySym(code);
    if (!keySym)
        return std::nullopt;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // A key that types the symbol unshifted beats one that needs a modifier, and the lowest key
    // code settles ties. With entries for key 13 at level 1 and key 86 at level 0, the result is
    // 86 although 13 is lower.
    std::optional<unsigned> firstLevel;
    std::optional<unsigned> anyLevel;
    if (gdk_keymap_get_entries_for_keyval(keymap, *keySym, &keys, &count)) {
        for (gint i = 0; i < count; ++i) {
            const unsigned keycode = keys[i].keycode;
            if (keys[i].level == 0 && (!firstLevel || keycode < *firstLevel))
                firstLevel = keycode;
            if (!anyLevel || keycode < *anyLevel)
                anyLevel = keycode;
        }
        g_free(keys);
    }
    if (firstLevel)
        return firstLevel;
    if (anyLevel)
        return anyLevel;
    // Reached only when the keymap has no key for the symbol, so a position never overrides what
    // the layout says.
    if (const auto name = KeySymMap::keyName(code))
        for (const auto& place : places)
            if (place.name == *name)
                return place.keycode;
    return std::nullopt;
}

// The hardware keys held down now, on X11; none elsewhere.
std::vector<unsigned> keysDown(GdkDisplay* display) {
    std::vector<unsigned> down;
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return down;
    char keys[32] = {};
    XQueryKeymap(gdk_x11_display_get_xdisplay(display), keys);
    // X key codes start at 8, and the map holds one bit for each: key 38 is bit 6 of byte 4.
    for (unsigned keycode = 8; keycode < 256; ++keycode)
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            down.push_back(keycode);
    return down;
}

// What the key types at its first level in the first group.
guint firstKeyval(GdkKeymap* keymap, unsigned keycode) {
    guint* keyvals = nullptr;
    gint count = 0;
    // Stays the answer when the key has no entries, so callers get a value that matches no
    // modifier and not Escape.
    guint keyval = GDK_KEY_VoidSymbol;
    if (gdk_keymap_get_entries_for_keycode(keymap, keycode, nullptr, &keyvals, &count) && count > 0)
        keyval = keyvals[0];
    g_free(keyvals);
    return keyval;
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
    // Pressing Control arrives with its bit still clear, so it is added here; releasing it arrives
    // with the bit still set, so it is taken away.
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
    // Checked before the release test below, because letting go of a modifier is reported too.
    if (modifierOf(event.keyval))
        return KeyStroke{KeyStroke::Kind::modifiersChanged, std::nullopt, held};
    if (!pressed)
        return std::nullopt;
    // Escape gives up whatever key the layout puts it on.
    if (event.keyval == GDK_KEY_Escape)
        return KeyStroke{KeyStroke::Kind::keyDown, KeyCode::escape, held};
    // A key without an app code is still reported, with an empty code, so the handler knows
    // something was pressed.
    return KeyStroke{KeyStroke::Kind::keyDown, appKeyCode ? appKeyCode(event.hardware_keycode) : std::nullopt,
                     held};
}

std::optional<std::uint16_t> GtkKeyCatcher::appKeyCode(GdkKeymap* keymap, unsigned keycode, unsigned group) {
    if (!keymap)
        return std::nullopt;
    guint printed = GDK_KEY_VoidSymbol;
    // No modifiers are passed, so Shift or AltGr held during the press does not change the symbol
    // compared below.
    gdk_keymap_translate_keyboard_state(keymap, keycode, GdkModifierType(0), static_cast<gint>(group),
                                        &printed, nullptr, nullptr, nullptr);
    std::optional<std::uint16_t> found;
    for (const auto& entry : KeyCode::all) {
        if (keycodeOf(keymap, entry.code) != keycode)
            continue;
        // Several codes can lead to the same key. The one whose symbol the key types in the active
        // group wins at once; otherwise the first in table order is kept until the loop ends.
        if (KeySymMap::keySym(entry.code) == printed)
            return entry.code;
        if (!found)
            found = entry.code;
    }
    return found;
}

std::optional<KeyStroke>
GtkKeyCatcher::heldAtFocusLoss(const std::vector<unsigned>& down,
                               const std::function<guint(unsigned)>& keyval,
                               const std::function<std::optional<std::uint16_t>(unsigned)>& appKeyCode) {
    Modifiers held;
    std::optional<std::uint16_t> key;
    // The loop goes on after a key is found, since a modifier may have a higher key code than it.
    // A key without an app code leaves `key` empty, so the next one gets its turn. With 37 typing
    // Control_L and 38 typing a letter that has a code, the result is that letter's code with
    // control.
    for (const unsigned keycode : down) {
        const guint value = keyval(keycode);
        if (const auto modifier = modifierOf(value))
            held.insert(*modifier);
        else if (!key && value != GDK_KEY_Escape)
            key = appKeyCode(keycode);
    }
    // Modifiers alone, or Escape, are no shortcut another program could have grabbed here, so the
    // focus loss passes unreported.
    if (!key)
        return std::nullopt;
    return KeyStroke{KeyStroke::Kind::keyDown, key, held};
}

Subscription GtkKeyCatcher::catchKeys(std::function<void(const KeyStroke&)> handler) {
    auto connections = std::make_shared<std::vector<SignalConnection>>();
    // Shared by the handlers of all the windows, so each calls the same function object and keeps
    // it alive while connected.
    auto shared = std::make_shared<std::function<void(const KeyStroke&)>>(std::move(handler));
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        connections->push_back(
            connect(window, "event", [shared](GtkWidget* widget, GdkEvent* event) -> gboolean {
                GdkDisplay* display = gtk_widget_get_display(widget);
                GdkKeymap* keymap = gdk_keymap_get_for_display(display);
                // Heard before the window itself learns it lost the focus, while the catch still holds.
                if (event->type == GDK_FOCUS_CHANGE && !event->focus_change.in) {
                    const auto held = heldAtFocusLoss(
                        keysDown(display),
                        [keymap](unsigned keycode) { return firstKeyval(keymap, keycode); },
                        [display](unsigned keycode) -> std::optional<std::uint16_t> {
                            // Runs only for keys that `keysDown` listed, and it lists none off
                            // X11, so the X display is asked for only where there is one.
                            const auto keys = X11Keymap::read(gdk_x11_display_get_xdisplay(display));
                            return keys ? keys->appKeyCode(keycode) : std::nullopt;
                        });
                    if (held)
                        if (auto hear = shared)
                            (*hear)(*held);
                    // The focus change goes on to the window, which still has to update its own
                    // state.
                    return FALSE;
                }
                if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE)
                    return FALSE;
                const unsigned group = event->key.group;
                const auto stroke = translate(event->key, [keymap, group](unsigned keycode) {
                    return appKeyCode(keymap, keycode, group);
                });
                // A copy: the handler may end this catch, and with it the closure holding `shared`.
                if (stroke)
                    if (auto hear = shared)
                        (*hear)(*stroke);
                // Stops the event even when there was no stroke to report, so the release of an
                // ordinary key does not reach the window either.
                return TRUE;
            }));
    }
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(windows);
    // The subscription's closure holds the connections, and clearing them ends the catch in every
    // window at once.
    return Subscription([connections] { connections->clear(); });
}

} // namespace pelloro
