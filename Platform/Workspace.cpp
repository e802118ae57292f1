#include "Platform/Workspace.h"

#include "PelloroCore/Ascii.h"

namespace pelloro {

namespace {

// The settings programs of a desktop for a pane, most likely first. Plasma 5 named its program
// "systemsettings5"; Plasma 6 went back to "systemsettings".
std::vector<std::vector<std::string>> candidates(Workspace::Pane pane, const std::string& desktop) {
    const bool notifications = pane == Workspace::Pane::notifications;
    if (desktop == "gnome" || desktop == "unity")
        return notifications
                   ? std::vector<std::vector<std::string>>{{"gnome-control-center", "notifications"}}
                   // GNOME Settings has no page for startup programs; Tweaks has.
                   : std::vector<std::vector<std::string>>{{"gnome-tweaks"}};
    if (desktop == "kde") {
        const std::string module = notifications ? "kcm_notifications" : "kcm_autostart";
        return {{"systemsettings", module}, {"systemsettings5", module}};
    }
    if (desktop == "xfce")
        return notifications ? std::vector<std::vector<std::string>>{{"xfce4-notifyd-config"}}
                             : std::vector<std::vector<std::string>>{{"xfce4-session-settings"}};
    return {};
}

} // namespace

std::optional<std::vector<std::string>>
Workspace::settingsCommand(Pane pane, std::string_view desktops,
                           const std::function<bool(const std::string&)>& installed) {
    std::string_view rest = desktops;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto name = Ascii::lowered(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        for (auto& command : candidates(pane, name))
            if (installed && installed(command.front()))
                return command;
    }
    return std::nullopt;
}

} // namespace pelloro
