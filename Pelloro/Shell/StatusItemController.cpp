#include "Pelloro/Shell/StatusItemController.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Platform/Log.h"

#include <utility>

namespace pelloro {

StatusItemController::StatusItemController(Services services, std::unique_ptr<StatusItem> item)
    : services_(services), item_(std::move(item)) {
    auto& model = services_.model;
    model.showInMenuBar.set(SettingsKeys::showInMenuBar.read(services_.settings));
    item_->setVisible(model.showInMenuBar.get());
    item_->setIcon(std::string(iconName(false)), std::string(iconText(false)));
    followNewMail();

    item_->onActivate = bindWeak(weak_.get(), &StatusItemController::clicked);
    item_->onHostChange = bindWeak(weak_.get(), &StatusItemController::trayHostChanged);
    trayHostChanged(item_->hasHost());
    item_->onMenuOpening = bindWeak(weak_.get(), &StatusItemController::rebuildMenu);
    rebuildMenu();
    followSituation();
}

std::string_view StatusItemController::iconName(bool newMail) {
    return newMail ? "MenuBarIconNew" : "MenuBarIcon";
}

std::string_view StatusItemController::iconText(bool newMail) {
    return newMail ? "Pelloro, new mail" : "Pelloro";
}

std::optional<std::string> StatusItemController::iconForSymbol(std::string_view symbol) {
    if (symbol == StatusMenu::offlineSymbol)
        return "network-offline-symbolic";
    return std::nullopt;
}

StatusItemRow StatusItemController::row(StatusMenu::Entry entry) {
    using Modifiers = Shortcut::Modifiers;
    switch (entry.kind) {
    case StatusMenu::Entry::Kind::separator:
        return StatusItemRow::separator();
    case StatusMenu::Entry::Kind::note:
        return StatusItemRow::note(std::move(entry.title),
                                   entry.symbol ? iconForSymbol(*entry.symbol) : std::nullopt);
    case StatusMenu::Entry::Kind::item:
        break;
    }
    std::optional<KeyHint> hint;
    if (!entry.keyEquivalent.empty()) {
        // The hint shows the keys that work: the hot key's mapping for the global shortcut, the app
        // windows' accelerators (MenuItem.h) for the rest.
        const bool control = entry.modifiers.contains(Modifiers::control);
        const bool command = entry.modifiers.contains(Modifiers::command);
        hint = KeyHint{.key = entry.keyEquivalent,
                       .ctrl = entry.global ? control : command,
                       .alt = entry.modifiers.contains(Modifiers::option),
                       .shift = entry.modifiers.contains(Modifiers::shift),
                       .super = entry.global ? command : control};
    }
    return StatusItemRow::item(std::move(entry.title), std::move(entry.run), std::move(hint));
}

// One-shot: the first change ends the observation and the next turn reads the value, sets the icon
// and observes again, so a burst of changes costs one update.
void StatusItemController::followNewMail() {
    const bool newMail = services_.model.newMail.get();
    item_->setIcon(std::string(iconName(newMail)), std::string(iconText(newMail)));
    newMailFollowing_ = services_.model.newMail.observe([this] {
        newMailFollowing_.reset();
        services_.queue.post(bindWeak(weak_.get(), &StatusItemController::followNewMail));
    });
}

// The desktop may show the menu without asking first, so the rows follow the model as well as being
// rebuilt at each opening.
void StatusItemController::followSituation() {
    // The subscriptions are members: the observer may hold `this`, the posted rebuild may not.
    auto changed = [this] {
        if (menuRebuildPosted_)
            return;
        menuRebuildPosted_ = true;
        services_.queue.post(weakly(weak_.get(), [](StatusItemController& self) {
            self.menuRebuildPosted_ = false;
            self.rebuildMenu();
        }));
    };
    auto& model = services_.model;
    situationFollowing_.push_back(model.shortcut.observe(changed));
    situationFollowing_.push_back(model.notificationPermission.observe(changed));
    situationFollowing_.push_back(model.online.observe(changed));
    situationFollowing_.push_back(model.fullScreen.observe(changed));
    situationFollowing_.push_back(model.update.observe(changed));
    situationFollowing_.push_back(model.inApplications.observe(changed));
}

void StatusItemController::rebuildMenu() {
    std::vector<StatusItemRow> rows;
    for (auto& entry : StatusMenu::entries(StatusMenu::situation(services_.model), services_.model))
        rows.push_back(row(std::move(entry)));
    item_->setMenu(std::move(rows));
}

// The tray host shows the menu itself on a right click; a plain click is all that arrives here.
void StatusItemController::clicked() {
    if (onClick)
        onClick();
}

void StatusItemController::trayHostChanged(bool present) {
    services_.model.trayAvailable.set(present);
    if (!present && !noTrayLogged_) {
        noTrayLogged_ = true;
        Log::app.notice("no tray on this desktop: the status item is not shown; the shortcut or starting "
                        "the app again opens the panel");
    }
}

void StatusItemController::setShowInMenuBar(bool show) {
    SettingsKeys::showInMenuBar.write(services_.settings, show);
    services_.model.showInMenuBar.set(show);
    item_->setVisible(show);
    services_.reporter.step(show ? "menu bar icon shown" : "menu bar icon hidden");
}

} // namespace pelloro
