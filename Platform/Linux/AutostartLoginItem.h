// Open at login on a freedesktop session: one XDG autostart entry,
// "$XDG_CONFIG_HOME/autostart/com.pelloro.mac.desktop", that the session starts at login.
//
//   AutostartLoginItem service(DesktopEntry::autostartPath(configHome),
//                              DesktopEntry::autostartEntry(executable));
//
// The entry's file name is the bundle identifier, so the file belongs to this app whatever copy wrote
// it. Its status:
//   - no file: not registered;
//   - switched off by the user in the desktop's startup settings ("Hidden=true" or
//     "X-GNOME-Autostart-enabled=false"): not registered, and left alone;
//   - exactly the entry this copy writes: enabled;
//   - anything else (an entry written by a copy elsewhere, by an older version, or unreadable as an
//     entry): another copy. The login item points such an entry at the running copy when that copy
//     belongs there, the way a login item follows the app rather than one folder;
//   - a file that can't be read: not found.
// Writing goes to a new file in the same folder, flushed, then renamed over the old one, so the
// session never reads half an entry; a failed write leaves the old entry as it was.
//
// Threading: main thread (quick, synchronous file work).
#pragma once

#include "Platform/LoginItemService.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pelloro {

class AutostartLoginItem final : public LoginItemService {
public:
    // `entry` is the whole text this copy writes; none when this copy's path can't be carried in an
    // entry, and then registering fails.
    AutostartLoginItem(std::filesystem::path file, std::optional<std::string> entry);

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;

    // The folder the entry's folder goes in: $XDG_CONFIG_HOME when it is absolute, else ~/.config, else
    // the app's private folder (Platform/Folders.h); empty when there is none, and then registering
    // fails.
    static std::filesystem::path configHome();

private:
    std::filesystem::path file_;
    std::optional<std::string> entry_;
};

} // namespace pelloro
