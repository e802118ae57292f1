// Every key the app keeps in the settings store, with the type its value is stored as and what reads
// when nothing is stored. Users' stored files outlive versions: a key's name and its value's form never
// change, and no other file spells a key.
//
//   if (!SettingsKeys::firstRunDone.read(settings)) ...
//   SettingsKeys::firstRunDone.write(settings, true);
//   double zoom = PageZoom::fromStored(SettingsKeys::pageZoom.read(settings).value_or(nullptr));
//
// A key typed `nlohmann::json` holds a form its owner reads back and checks itself, so that a damaged
// value is told from a missing one.
//
// Plain values; any thread, as the store.
#pragma once

#include "Platform/SettingsStore.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

// A `T` under `name`; nothing stored, or something other than a `T`, reads as `fallback`.
template <class T> struct SettingKey {
    std::string_view name;
    T fallback;

    T read(const SettingsStore& settings) const { return settings.get<T>(name).value_or(fallback); }
    void write(SettingsStore& settings, const T& value) const { settings.set(name, value); }
};

// A `T` under `name` that may be missing; something other than a `T` reads as missing too.
template <class T> struct OptionalSettingKey {
    std::string_view name;

    std::optional<T> read(const SettingsStore& settings) const { return settings.get<T>(name); }
    void write(SettingsStore& settings, const T& value) const { settings.set(name, value); }
    void remove(SettingsStore& settings) const { settings.remove(name); }
};

namespace SettingsKeys {

// --- The app -----------------------------------------------------------------------------------------

// The installation id, a lower-case UUID text made at the first launch (Config); one that is not is
// replaced.
inline constexpr OptionalSettingKey<nlohmann::json> installId{"install"};
// The Welcome window has opened (or a launch chose to skip it): later launches start quietly.
inline constexpr SettingKey<bool> firstRunDone{"firstRunDone", false};
// The tray item shows.
inline constexpr SettingKey<bool> showInMenuBar{"showInMenuBar", true};
// The global shortcut: a Shortcut's JSON ({"keyCode":46,"modifiers":9}), or its older encoded text; the
// standard one when missing or unreadable (ShortcutController).
inline constexpr OptionalSettingKey<nlohmann::json> shortcut{"shortcut"};
// The page zoom the View menu set, a number; read back by PageZoom::fromStored (1.0 when missing or
// out of its range).
inline constexpr OptionalSettingKey<nlohmann::json> pageZoom{"pageZoom"};
// Open at login has been switched once, by the app or the user; from then on only the user switches it.
inline constexpr SettingKey<bool> openAtLoginDecided{"openAtLoginDecided", false};
// An update put in place and not yet reported: UpdateInstall's record, read and removed at the next
// launch.
inline constexpr OptionalSettingKey<nlohmann::json> updatingFrom{"updatingFrom"};

// --- The panel ---------------------------------------------------------------------------------------

// Where the user moved and sized the panel, PanelPlacement's encoded text; missing while it sits in its
// standard place.
inline constexpr OptionalSettingKey<std::string> panelPlacement{"panelPlacement"};
// The panel is pinned: a click elsewhere leaves it open.
inline constexpr SettingKey<bool> panelKeepOpen{"panel.keepOpen", false};

// --- Notifications -----------------------------------------------------------------------------------

// The id the service last registered this computer under as a device.
inline constexpr OptionalSettingKey<std::string> deviceId{"macDeviceId"};
// The service removed this device elsewhere: nothing registers until the user turns notifications back
// on.
inline constexpr SettingKey<bool> deviceRemoved{"macDeviceRemoved", false};
// The live connection's catch-up marker, an internet date with fractions of a second.
inline constexpr OptionalSettingKey<std::string> liveLastHeard{"liveLastHeard"};
// The notices already shown, ShownNotices' encoded text.
inline constexpr OptionalSettingKey<std::string> shownNotices{"shownNotices"};
// The notifications the desktop may still show, PostedNotifications' JSON list, so that a later launch
// can close them.
inline constexpr OptionalSettingKey<nlohmann::json> postedNotifications{"postedNotifications"};
// The app has asked the desktop for its notifications.
inline constexpr SettingKey<bool> notificationsAsked{"notificationsAsked", false};

} // namespace SettingsKeys

} // namespace pelloro
