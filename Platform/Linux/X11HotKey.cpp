#include "Platform/Linux/X11HotKey.h"

#include "Platform/Linux/BootClock.h"
#include "Platform/Linux/KeySymMap.h"
#include "Platform/Linux/X11ErrorTrap.h"
#include "Platform/Linux/X11Keymap.h"
#include "Platform/Log.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <glib-unix.h>
#include <glib.h>
#include <utility>

namespace pelloro {

// The GLib source that reads the display's events. Xlib may already hold events it read from the socket
// while waiting for a reply (every XSync does), and those never make the socket readable again, so the
// source asks Xlib's queue first and the socket second.
struct X11HotKey::Events {
    GSource source;
    X11HotKey* owner;
    gpointer tag;

    // Never changed; GLib only takes it without const.
    static GSourceFuncs funcs;

    static Events* of(GSource* source) { return reinterpret_cast<Events*>(source); }

    static gboolean prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return XEventsQueued(of(source)->owner->display_.get(), QueuedAlready) > 0;
    }

    static gboolean check(GSource* source) {
        auto* events = of(source);
        if (XEventsQueued(events->owner->display_.get(), QueuedAlready) > 0)
            return TRUE;
        // A hang-up is read too, so Xlib sees the broken connection instead of the loop spinning on it.
        return (g_source_query_unix_fd(source, events->tag) & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0;
    }

    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        of(source)->owner->readEvents();
        return G_SOURCE_CONTINUE;
    }
};

GSourceFuncs X11HotKey::Events::funcs{&Events::prepare, &Events::check, &Events::dispatch,
                                      nullptr,          nullptr,        nullptr};

namespace {

// The modifier bits the server reports; the pointer buttons above them are never part of a shortcut.
constexpr unsigned modifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

HotKey::Failure refused(std::int32_t status, std::string message) {
    return {HotKey::Failure::Kind::refused, status, std::move(message)};
}

} // namespace

X11HotKey::X11HotKey(std::optional<std::string> displayName) : displayName_(std::move(displayName)) {
    // Each registration tries again, so this is only said once.
    if (auto failure = connect())
        Log::app.error("hot key handler not installed: " + failure->message);
}

X11HotKey::~X11HotKey() {
    ungrab();
}

std::optional<HotKey::Failure> X11HotKey::connect() {
    if (display_)
        return std::nullopt;
    const char* name = displayName_ ? displayName_->c_str() : std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return refused(noDisplay, "no X display to grab the shortcut on: DISPLAY is not set");
    display_.reset(XOpenDisplay(name));
    if (!display_)
        return refused(noDisplay, std::string("cannot open the X display \"") + name + "\"");

    GSource* source = g_source_new(&Events::funcs, sizeof(Events));
    auto* events = Events::of(source);
    events->owner = this;
    events->tag = g_source_add_unix_fd(source, ConnectionNumber(display_.get()),
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_name(source, "pelloro hot key");
    // Held keys repeat as release-press pairs unless the server is told to leave out the releases; with
    // them gone, a press while `Grab::down` is a repeat. Where XKB is missing this fails quietly and
    // each repeat toggles as before.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_.get(), True, &detectable);
    source_ = Source::adopt(source, g_main_context_default());
    return std::nullopt;
}

std::optional<HotKey::Failure> X11HotKey::registerShortcut(const Shortcut& shortcut) {
    ungrab();
    if (auto failure = connect())
        return failure;
    if (auto failure = grab(shortcut))
        return failure;
    current_ = shortcut;
    return std::nullopt;
}

void X11HotKey::unregister() {
    ungrab();
}

std::optional<HotKey::Failure> X11HotKey::grab(const Shortcut& shortcut) {
    Display* display = display_.get();
    if (!KeySymMap::keySym(shortcut.keyCode))
        return refused(unknownKey, "no keysym for key code " + std::to_string(shortcut.keyCode));

    std::optional<unsigned> keycode;
    if (const auto keymap = X11Keymap::read(display))
        keycode = keymap->keycode(shortcut.keyCode);
    else if (const auto code = XKeysymToKeycode(display, *KeySymMap::keySym(shortcut.keyCode)); code != 0)
        keycode = code;
    if (!keycode)
        return refused(noKey, "no key on the keyboard map for key code " + std::to_string(shortcut.keyCode));

    Grab next{*keycode, KeySymMap::modifierMask(shortcut.modifiers), numLockMask(), {}};
    for (const unsigned locks :
         {0U, static_cast<unsigned>(LockMask), next.numLock, LockMask | next.numLock}) {
        const unsigned variant = next.modifiers | locks;
        if (std::find(next.variants.begin(), next.variants.end(), variant) == next.variants.end())
            next.variants.push_back(variant);
    }

    const Window root = DefaultRootWindow(display);
    X11ErrorTrap trap(display);
    for (const unsigned variant : next.variants)
        XGrabKey(display, static_cast<int>(next.keycode), variant, root, False, GrabModeAsync, GrabModeAsync);
    const int error = trap.sync();
    if (error == Success) {
        grab_ = std::move(next);
        return std::nullopt;
    }
    // Some variants may have been granted before one was refused; none may stay behind.
    for (const unsigned variant : next.variants)
        XUngrabKey(display, static_cast<int>(next.keycode), variant, root);
    trap.sync();
    if (error == BadAccess)
        return HotKey::Failure{HotKey::Failure::Kind::taken, 0,
                               "another X client grabs " + shortcut.display() + " already"};
    char text[128] = {};
    XGetErrorText(display, error, text, sizeof text);
    return refused(error, "the X server refused to grab " + shortcut.display() + ": " + text);
}

void X11HotKey::ungrab() {
    current_.reset();
    if (!grab_ || !display_) {
        grab_.reset();
        return;
    }
    Display* display = display_.get();
    X11ErrorTrap trap(display);
    for (const unsigned variant : grab_->variants)
        XUngrabKey(display, static_cast<int>(grab_->keycode), variant, DefaultRootWindow(display));
    trap.sync();
    grab_.reset();
}

unsigned X11HotKey::numLockMask() const {
    // Num Lock has no fixed modifier bit; the modifier map says which one it is on this server.
    Display* display = display_.get();
    const ::KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    const Owned<XModifierKeymap, XFreeModifiermap> map(XGetModifierMapping(display));
    if (!map)
        return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier)
        for (int at = 0; at < map->max_keypermod; ++at)
            if (map->modifiermap[modifier * map->max_keypermod + at] == numLock)
                mask = 1U << modifier;
    // Where Num Lock shares a bit with a real modifier (or has none), grabbing its variants would grab
    // other shortcuts; treat it as absent.
    if (mask == ShiftMask || mask == LockMask || mask == ControlMask || mask == Mod1Mask || mask == Mod4Mask)
        return 0;
    return mask;
}

void X11HotKey::readEvents() {
    const auto alive = weak_.get();
    while (display_ && XPending(display_.get()) > 0) {
        XEvent event;
        XNextEvent(display_.get(), &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
                keyboardMapChanged();
            continue;
        }
        if ((event.type != KeyPress && event.type != KeyRelease) || !grab_ ||
            event.xkey.keycode != grab_->keycode)
            continue;
        if (event.type == KeyRelease) {
            grab_->down = false;
            continue;
        }
        // The lock keys are ignored by masking them out of the state: the grab covers every mix of them.
        const unsigned held = event.xkey.state & modifierBits & ~(LockMask | grab_->numLock);
        if (held != grab_->modifiers || std::exchange(grab_->down, true))
            continue;
        if (auto press = onPress) {
            press({bootClockNow(), static_cast<std::uint32_t>(event.xkey.time)});
            if (!alive)
                return;
        }
    }
}

void X11HotKey::keyboardMapChanged() {
    if (!current_ || !grab_)
        return;
    // The key or Num Lock's bit may have moved; grab again where they are now. If that fails the
    // shortcut is gone, which `current` then says.
    const Shortcut shortcut = *current_;
    const auto keymap = X11Keymap::read(display_.get());
    const auto keycode = keymap ? keymap->keycode(shortcut.keyCode) : std::nullopt;
    if (keycode == grab_->keycode && numLockMask() == grab_->numLock)
        return;
    (void)registerShortcut(shortcut);
}

} // namespace pelloro
