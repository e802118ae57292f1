#include "Pelloro/Shell/StatusMenu.h"

#include "PelloroCore/Ascii.h"
#include "PelloroCore/KeyCode.h"

#include <algorithm>

namespace pelloro::StatusMenu {

namespace {

using Modifiers = Shortcut::Modifiers;

// Key names come from the constant key table, so they are valid UTF-8; counting the bytes that start a
// character is enough to tell one character from more.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

Entry item(std::string title, std::function<void()> run, std::string key = {},
           Modifiers modifiers = Modifiers::command) {
    return {Entry::Kind::item, std::move(title), std::nullopt, std::move(key),
            modifiers,         std::move(run),   false};
}

Entry separator() {
    return {Entry::Kind::separator, {}, std::nullopt, {}, Modifiers::command, [] {}, false};
}

Entry note(std::string text, std::string symbol) {
    return {Entry::Kind::note, std::move(text), std::move(symbol), {}, Modifiers::command, [] {}, false};
}

// A closure that looks the action up in the model's table when it runs. It calls a copy of the entry,
// so an action that installs a new table while it runs does not destroy itself.
template <class Member, class... Arguments>
std::function<void()> action(AppModel& model, Member member, Arguments... arguments) {
    return [&model, member, arguments...] {
        auto run = model.actions.get().*member;
        run(arguments...);
    };
}

} // namespace

Situation situation(const AppModel& model) {
    const AppModel::Update& update = model.update.get();
    bool inApplications = model.inApplications.get();
    return {
        .openShortcut = model.shortcut.get(),
        .notificationsOff = model.notificationPermission.get() != AppModel::Permission::allowed,
        .isOffline = !model.online.get(),
        .inFullScreen = model.fullScreen.get(),
        .updateReady = update.state == AppModel::Update::State::ready,
        .outsideApplications = !inApplications,
        .manualUpdate = update.state == AppModel::Update::State::manual && inApplications,
    };
}

std::optional<std::string> keyEquivalent(Shortcut shortcut) {
    auto name = KeyCode::name(shortcut.keyCode);
    if (!name)
        return std::nullopt;
    if (*name == "Space")
        return " ";
    if (characterCount(*name) != 1)
        return std::nullopt;
    // Only the letters of the key table have case, and they are ASCII.
    return Ascii::lowered(*name);
}

std::vector<Entry> entries(const Situation& situation, AppModel& model) {
    std::vector<Entry> rows;

    Entry open = item("Open Pelloro", action(model, &AppModel::Actions::showPanel));
    if (situation.openShortcut) {
        if (auto key = keyEquivalent(*situation.openShortcut)) {
            open.keyEquivalent = *key;
            // Only the four known flags; bits a newer version stored mean nothing to a menu.
            Modifiers flags{};
            for (Modifiers flag :
                 {Modifiers::control, Modifiers::option, Modifiers::shift, Modifiers::command})
                if (situation.openShortcut->modifiers.contains(flag))
                    flags.insert(flag);
            open.modifiers = flags;
            open.global = true;
        }
    }
    rows.push_back(std::move(open));

    if (situation.inFullScreen)
        rows.push_back(item("Exit Full Screen",
                            action(model, &AppModel::Actions::leaveFullScreen, std::string("menu bar menu")),
                            "f", Modifiers::control | Modifiers::command));
    else
        rows.push_back(item("Enter Full Screen",
                            action(model, &AppModel::Actions::enterFullScreen, std::string("menu bar menu")),
                            "f", Modifiers::control | Modifiers::command));
    rows.push_back(
        item("New Message", action(model, &AppModel::Actions::openPage, std::string("/inbox/compose"))));

    if (situation.notificationsOff || situation.isOffline || situation.updateReady ||
        situation.outsideApplications || situation.manualUpdate)
        rows.push_back(separator());
    if (situation.updateReady)
        rows.push_back(item("Restart to Update", action(model, &AppModel::Actions::restartToUpdate)));
    if (situation.outsideApplications)
        rows.push_back(item("Move to Applications", action(model, &AppModel::Actions::moveToApplications)));
    if (situation.manualUpdate && !situation.outsideApplications)
        rows.push_back(item("Download Update…", action(model, &AppModel::Actions::downloadUpdate)));
    if (situation.notificationsOff)
        rows.push_back(item("Turn On Notifications…", action(model, &AppModel::Actions::openSettings)));
    if (situation.isOffline)
        rows.push_back(note("Offline. Pelloro shows the mail it kept and catches up when you’re back.",
                            std::string(offlineSymbol)));

    rows.push_back(separator());
    rows.push_back(item("Settings…", action(model, &AppModel::Actions::openSettings), ","));
    rows.push_back(item("About Pelloro", action(model, &AppModel::Actions::openAbout)));
    rows.push_back(separator());
    rows.push_back(item("Quit Pelloro", action(model, &AppModel::Actions::quit), "q"));
    return rows;
}

} // namespace pelloro::StatusMenu
