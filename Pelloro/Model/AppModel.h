// The one shared, observable state of the running app.
//
// Controllers write its fields; the thin views, the status item, the page bridge and the panel's
// content view observe them. It holds no logic beyond change notification: what a field becomes is
// decided by its writer. One model exists per process, made by the app delegate and handed by
// reference to the controllers that need it. Main thread only.
#pragma once

#include "Pelloro/Model/Observed.h"
#include "PelloroCore/InternetDate.h"
#include "PelloroCore/Shortcut.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelloro {

// Open at login.
enum class LoginItemState { on, off, needsApproval, notInApplications, failed };

// Open at login's last failed switch: which way it was turned, and whether the app is registered to
// open at login after the failure. Meaningful while the state is `failed`.
struct LoginItemFailure {
    bool turningOn = true;
    bool registered = false;
    friend bool operator==(const LoginItemFailure&, const LoginItemFailure&) = default;
};

class AppModel {
public:
    // The web page shown in the panel. `ready`: loaded, the overlay hidden; `failed` carries the fixed
    // user-facing message chosen by the web controller.
    struct Page {
        enum class State { failed, loading, ready, offline };
        State state = State::loading;
        std::string message;

        static Page failed(std::string message) { return {State::failed, std::move(message)}; }
        static Page loading() { return {State::loading, {}}; }
        static Page ready() { return {State::ready, {}}; }
        static Page offline() { return {State::offline, {}}; }
        bool operator==(const Page&) const = default;
    };

    // The self-updater's state.
    struct Update {
        enum class State { upToDate, downloading, ready, installing, manual, failed, idle, checking };
        State state = State::idle;
        std::optional<Date> checked;    // upToDate
        std::string version;            // downloading, ready, installing, manual
        std::optional<double> progress; // downloading: 0 to 1, none while unknown
        std::string message;            // failed

        static Update upToDate(Date checked) { return {State::upToDate, checked, {}, {}, {}}; }
        static Update downloading(std::string version, std::optional<double> progress) {
            return {State::downloading, {}, std::move(version), progress, {}};
        }
        static Update ready(std::string version) { return {State::ready, {}, std::move(version), {}, {}}; }
        static Update installing(std::string version) {
            return {State::installing, {}, std::move(version), {}, {}};
        }
        static Update manual(std::string version) { return {State::manual, {}, std::move(version), {}, {}}; }
        static Update failed(std::string message) { return {State::failed, {}, {}, {}, std::move(message)}; }
        static Update idle() { return {}; }
        static Update checking() { return {State::checking, {}, {}, {}, {}}; }
        bool operator==(const Update&) const = default;
    };

    enum class Permission { notAsked, allowed, denied };

    // How far this computer is in receiving new-mail notices.
    enum class Delivery { signedOut, starting, on, waiting, removed };

    // The move into Applications.
    struct Move {
        enum class State { failed, idle, moving };
        State state = State::idle;
        std::string message;

        static Move failed(std::string message) { return {State::failed, std::move(message)}; }
        static Move idle() { return {}; }
        static Move moving() { return {State::moving, {}}; }
        bool operator==(const Move&) const = default;
    };

    // The user actions that views and menus call. The launch fills the table once; until then every
    // action does nothing and `setShortcut` accepts nothing and refuses nothing (answers none).
    struct Actions {
        std::function<void()> togglePanel = [] {};
        std::function<void()> showPanel = [] {};
        std::function<void()> reload = [] {};
        std::function<void()> openSettings = [] {};
        std::function<void()> openAbout = [] {};
        std::function<void()> quit = [] {};
        // None when accepted, else the refusal message to show.
        std::function<std::optional<std::string>(Shortcut)> setShortcut = [](Shortcut) {
            return std::optional<std::string>();
        };
        std::function<void(bool)> pauseShortcut = [](bool) {};
        std::function<void()> allowNotifications = [] {};
        std::function<void()> openNotificationSettings = [] {};
        std::function<void()> turnNotificationsBackOn = [] {};
        std::function<void()> sendTestNotification = [] {};
        std::function<void(std::string)> openPage = [](std::string) {};
        std::function<void()> openInBrowser = [] {};
        std::function<void()> putPanelBack = [] {};
        std::function<void(std::string)> enterFullScreen = [](std::string) {};
        std::function<void(std::string)> leaveFullScreen = [](std::string) {};
        std::function<void(bool)> setOpenAtLogin = [](bool) {};
        std::function<void(bool)> setShowInMenuBar = [](bool) {};
        std::function<void()> openLoginItems = [] {};
        std::function<void()> checkForUpdates = [] {};
        std::function<void()> restartToUpdate = [] {};
        std::function<void()> downloadUpdate = [] {};
        std::function<void()> moveToApplications = [] {};
    };

    AppModel() = default;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    Observed<Page> page{Page::loading()};
    Observed<bool> reloading{false};
    Observed<std::optional<Date>> nextRetry;
    Observed<std::optional<std::string>> loadError;
    Observed<bool> online{true};
    Observed<bool> panelVisible{false};
    Observed<bool> fullScreen{false};
    Observed<bool> fullScreenInFront{false};
    Observed<Shortcut> shortcut{Shortcut::standard};
    // Why the shortcut does nothing now, in words for the user; none while it works.
    Observed<std::optional<std::string>> shortcutTaken;
    // Where the desktop owns the keys (its shortcut portal): the keys it bound for the shortcut, in its
    // own words, which may differ from `shortcut`. None where the app holds the keys itself, and while
    // nothing is bound.
    Observed<std::optional<std::string>> shortcutTrigger;
    Observed<Permission> notificationPermission{Permission::notAsked};
    Observed<Delivery> delivery{Delivery::signedOut};
    Observed<int64_t> unread{0};
    Observed<bool> newMail{false};
    Observed<bool> showInMenuBar{true};
    // A tray host runs, so the tray icon and its menu can be seen. Without one the screens say how to
    // reach the app instead.
    Observed<bool> trayAvailable{true};
    Observed<LoginItemState> loginItem{LoginItemState::off};
    Observed<LoginItemFailure> loginItemFailure;
    Observed<Update> update{Update::idle()};
    Observed<bool> inApplications{true};
    Observed<Move> move{Move::idle()};
    Observed<Actions, AlwaysNotify> actions;
};

} // namespace pelloro
