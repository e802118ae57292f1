// The app's item in the tray: its icon follows the new-mail flag, its menu the model's situation, and
// it is shown or hidden as the user chose, which is stored under `SettingsKeys::showInMenuBar` and survives a
// relaunch. The model's `trayAvailable` follows whether the desktop has a tray at all, so the windows
// can say how else to reach the app.
//
//   StatusItemController status({model, queue, settings, reporter}, makers.statusItem());
//   status.onClick = [&] { panel.toggle("menu bar", {queue.now()}); };
//   status.setShowInMenuBar(false);   // the user hid the icon
//
// The icon and the rows are updated on the next turn after a change, once for a burst; the rows are
// also rebuilt whenever the desktop is about to show the menu. Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/StatusMenu.h"
#include "Platform/MainQueue.h"
#include "Platform/SettingsStore.h"
#include "Platform/StatusItem.h"
#include "Platform/Subscription.h"
#include "Platform/WeakPtr.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

class StatusItemController {
public:
    struct Services {
        AppModel& model;
        MainQueue& queue;
        SettingsStore& settings;
        Reporter& reporter;
    };

    // Reads the stored choice into the model's `showInMenuBar` and sets the item up by it.
    StatusItemController(Services services, std::unique_ptr<StatusItem> item);
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    // The user's choice to show the icon or not: stored, in the model, reported.
    void setShowInMenuBar(bool show);

    StatusItem& item() const { return *item_; }

    // A plain click on the item; does nothing until set.
    std::function<void()> onClick;

    // The item's image for the new-mail flag, and its accessibility text.
    static std::string_view iconName(bool newMail);
    static std::string_view iconText(bool newMail);
    // A status-menu row as the item shows it.
    static StatusItemRow row(StatusMenu::Entry entry);
    // The desktop icon that stands for a menu symbol; none when there is no counterpart.
    static std::optional<std::string> iconForSymbol(std::string_view symbol);

private:
    void followNewMail();
    void followSituation();
    void rebuildMenu();
    void clicked();
    void trayHostChanged(bool present);

    Services services_;
    std::unique_ptr<StatusItem> item_;
    Subscription newMailFollowing_;
    std::vector<Subscription> situationFollowing_;
    bool menuRebuildPosted_ = false;
    bool noTrayLogged_ = false;

    WeakPtrFactory<StatusItemController> weak_{this}; // last
};

} // namespace pelloro
