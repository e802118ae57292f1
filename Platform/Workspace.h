// Opening things the app does not show itself: addresses in the user's browser, files in their
// handlers, and the desktop's own settings for notifications and for the programs started at login.
//
//   workspace.open("https://app.pelloro.example/inbox");
//   workspace.openNotificationSettings("com.pelloro.mac");
//
// Desktops differ in where those settings live: `settingsCommand` names the settings program of the
// desktop that runs (GNOME's Settings, KDE's System Settings) when it is installed. Where none is found,
// the login items fall back to the autostart folder in the file manager, which is where the entry lives
// that open at login writes; notification settings have no such place and are only logged.
//
// Threading: main thread only. Tests use tests/Fakes/FakeWorkspace.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

class Workspace {
public:
    enum class Pane { notifications, loginItems };

    virtual ~Workspace() = default;

    // Opens `address` with the desktop's handler for it (a browser for http and https).
    virtual void open(const std::string& address) = 0;
    // The desktop's notification settings, at this app's entry where the desktop can say so.
    virtual void openNotificationSettings(const std::string& appId) = 0;
    // The desktop's settings of the programs started at login, or the autostart folder.
    virtual void openLoginItems() = 0;

    // The program and arguments that open `pane` on the desktops named in XDG_CURRENT_DESKTOP
    // (`desktops`, colon-separated, any case), using the first that `installed` finds; none when no
    // known desktop's program is installed.
    static std::optional<std::vector<std::string>>
    settingsCommand(Pane pane, std::string_view desktops,
                    const std::function<bool(const std::string&)>& installed);
};

} // namespace pelloro
