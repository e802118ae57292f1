/*
 * Opens addresses with the default handler, and settings panes by asking `settingsCommand` for a
 * program that suits the current desktop and is installed, then spawning it. If there is none or
 * it does not start, notifications end in a log line and login items fall back to opening the
 * autostart folder.
 */
#include "Platform/Linux/DesktopWorkspace.h"

#include "Platform/Linux/Ownership.h"
#include "Platform/Log.h"

#include <cstdlib>
#include <gio/gio.h>
#include <system_error>

namespace pelloro {

namespace {

bool installed(const std::string& program) {
    return GFreePtr<>(g_find_program_in_path(program.c_str())) != nullptr;
}

std::string desktops() {
    // The variable may be unset, and a std::string must not be built from null.
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    return value ? value : "";
}

} // namespace

void DesktopWorkspace::open(const std::string& address) {
    Error error;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, error.out()))
        Log::app.error("not opened: " + address + ": " + error.message());
}

bool DesktopWorkspace::start(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    // GLib wants mutable, null-terminated argument pointers. They point into `copy`, which must
    // stay unchanged until the spawn returns.
    std::vector<std::string> copy = command;
    for (auto& part : copy)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    Error error;
    // True means the program was executed, not that it went on to succeed. GLib reaps the child
    // itself, as no flag asks it to leave that to the caller.
    const bool started =
        g_spawn_async(nullptr, argv.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, error.out());
    if (!started)
        Log::app.error("settings not opened: " + command.front() + ": " + error.message());
    return started;
}

void DesktopWorkspace::openNotificationSettings(const std::string&) {
    // Neither GNOME Settings nor KDE's module takes an app to select, so the pane opens at its top.
    if (auto command = settingsCommand(Pane::notifications, desktops(), installed);
        command && start(*command))
        return;
    Log::app.notice("no notification settings found on this desktop");
}

void DesktopWorkspace::openLoginItems() {
    if (auto command = settingsCommand(Pane::loginItems, desktops(), installed); command && start(*command))
        return;
    // The folder where open at login puts its entry, shown in the file manager.
    const auto folder = autostartFolder();
    std::error_code ignored;
    // The folder may not exist yet, and the file manager needs one to show.
    std::filesystem::create_directories(folder, ignored);
    if (const GFreePtr<> uri{g_filename_to_uri(folder.c_str(), nullptr, nullptr)})
        open(uri.get());
}

std::filesystem::path DesktopWorkspace::autostartFolder() {
    return std::filesystem::path(g_get_user_config_dir()) / "autostart";
}

} // namespace pelloro
