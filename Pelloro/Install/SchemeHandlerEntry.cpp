#include "Pelloro/Install/SchemeHandlerEntry.h"

#include "Pelloro/Install/DesktopEntry.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <system_error>

namespace pelloro::SchemeHandlerEntry {

std::filesystem::path path(const std::filesystem::path& dataHome) {
    return dataHome / "applications" / DesktopEntry::autostartFileName();
}

std::optional<std::string> entry(std::string_view executable) {
    const auto exec = DesktopEntry::startingExecValue(executable, {}, "%");
    if (!exec)
        return std::nullopt;
    // The app's own entry (Resources/com.pelloro.mac.desktop) with the real path: it also puts the
    // app in the desktop's application list.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=Pelloro\n"
           "GenericName=Mail\n"
           "Comment=Your business inbox over any app, one shortcut away\n"
           "Icon=mail-unread\n"
           "TryExec=" +
           DesktopEntry::escapeValue(executable) +
           "\n"
           "Exec=" +
           *exec +
           " %u\n"
           "MimeType=" +
           std::string(mimeType) +
           ";\n"
           "Terminal=false\n"
           "Categories=Network;Email;\n"
           "StartupNotify=false\n"
           "SingleMainWindow=true\n"
           "X-GNOME-UsesNotifications=true\n";
}

bool keepCurrent(const std::filesystem::path& dataHome, std::string_view executable) {
    const auto text = entry(executable);
    if (!text) {
        Log::app.error("no pelloro-mac: handler: the app's path can't be written in a desktop entry");
        return false;
    }
    const auto file = path(dataHome);
    try {
        if (AtomicFile::read(file, 64 * 1024) == *text)
            return true;
    } catch (const std::system_error&) {
        // Missing or unreadable: written anew below.
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (auto failure = AtomicFile::replace(file, *text, 0644)) {
        Log::app.error("no pelloro-mac: handler: " + failure->message());
        return false;
    }
    Log::app.info("pelloro-mac: addresses open " + std::string(executable));
    return true;
}

} // namespace pelloro::SchemeHandlerEntry
