// What the user can do from the Settings and Welcome screens, as a bundle of closures, and the
// notification state as those screens show it.
//
// `SettingsActions::of(model)` reaches the model's action table when each closure runs, so a screen
// made before the launch fills the table reaches the real actions later without being rebuilt.
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

// The notification permission as the screens show it.
enum class NotificationState { notAsked, on, refused };

NotificationState notificationState(AppModel::Permission permission);

struct SettingsActions {
    // Registers and stores a new shortcut: none when it was taken, else the message to show.
    std::function<std::optional<std::string>(Shortcut)> saveShortcut;
    // The recorder started (true) or stopped (false) listening: the global shortcut pauses meanwhile.
    std::function<void(bool)> recordingChanged;
    std::function<void(bool)> setOpenAtLogin;
    std::function<void()> openLoginItems;
    std::function<void()> askForNotifications;
    std::function<void()> openNotificationSettings;
    std::function<void()> sendTestNotification;
    // The service's own page of notification choices, in the panel.
    std::function<void()> chooseWhichMail;
    std::function<void()> turnNotificationsBackOn;
    std::function<void()> openPelloro;
    std::function<void(bool)> setShowInMenuBar;
    std::function<void()> quit;

    // The path of the service's page that `chooseWhichMail` opens.
    static constexpr std::string_view mailChoicesPath = "/settings/notifications";

    static SettingsActions of(AppModel& model);
};

} // namespace pelloro
