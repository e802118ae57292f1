/*
 * Translates the model's permission for the screens and builds their bundle of closures. Building
 * it runs no action: each closure holds a reference to the model and finds its entry when called.
 */
#include "Pelloro/Windows/SettingsActions.h"

#include "Pelloro/Windows/LateBound.h"

namespace pelloro {

NotificationState notificationState(AppModel::Permission permission) {
    switch (permission) {
    case AppModel::Permission::notAsked:
        return NotificationState::notAsked;
    case AppModel::Permission::allowed:
        return NotificationState::on;
    case AppModel::Permission::denied:
        return NotificationState::refused;
    }
    // Reached only by a value outside the enum, which is then treated as not asked yet.
    return NotificationState::notAsked;
}

SettingsActions SettingsActions::of(AppModel& model) {
    using Actions = AppModel::Actions;
    // This entry needs an address, which the button's closure can't supply. The closure below
    // therefore keeps a copy of this one and passes the fixed path.
    auto openPage = lateBound(model, &Actions::openPage);
    return {
        .saveShortcut = lateBound(model, &Actions::setShortcut),
        .recordingChanged = lateBound(model, &Actions::pauseShortcut),
        .setOpenAtLogin = lateBound(model, &Actions::setOpenAtLogin),
        .openLoginItems = lateBound(model, &Actions::openLoginItems),
        .askForNotifications = lateBound(model, &Actions::allowNotifications),
        .openNotificationSettings = lateBound(model, &Actions::openNotificationSettings),
        .sendTestNotification = lateBound(model, &Actions::sendTestNotification),
        .chooseWhichMail = [openPage] { openPage(std::string(mailChoicesPath)); },
        .turnNotificationsBackOn = lateBound(model, &Actions::turnNotificationsBackOn),
        .openPelloro = lateBound(model, &Actions::showPanel),
        .setShowInMenuBar = lateBound(model, &Actions::setShowInMenuBar),
        .quit = lateBound(model, &Actions::quit),
    };
}

} // namespace pelloro
