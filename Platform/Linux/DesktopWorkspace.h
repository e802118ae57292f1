// The workspace on a Linux desktop: addresses and files open with the desktop's default handlers
// (GIO), and the settings panes with the desktop's own settings program, started directly (no shell)
// and left running on its own.
//
//   DesktopWorkspace workspace;
//   workspace.openLoginItems();   // GNOME Tweaks, KDE's autostart module, or ~/.config/autostart
//
// Threading: main thread only.
#pragma once

#include "Platform/Workspace.h"

#include <filesystem>

namespace pelloro {

class DesktopWorkspace final : public Workspace {
public:
    void open(const std::string& address) override;
    void openNotificationSettings(const std::string& appId) override;
    void openLoginItems() override;

    // The user's autostart folder: $XDG_CONFIG_HOME/autostart.
    static std::filesystem::path autostartFolder();

private:
    // Starts `command` (found on PATH); false when it could not be started.
    bool start(const std::vector<std::string>& command);
};

} // namespace pelloro
