/*
 * Stores and removes the desktop entry and its line in the folder's cache. `keepCurrent` builds
 * the entry's text, writes the entry and then the cache, and stops at the first failure. `remove`
 * takes both away again in the same order. All writes go through `keep`, which leaves a file alone
 * when it already holds the wanted text.
 */
#include "Pelloro/Install/SchemeHandlerEntry.h"

#include "Pelloro/Install/DesktopEntry.h"
#include "Pelloro/Install/MimeInfoCache.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <system_error>

namespace pelloro::SchemeHandlerEntry {

std::filesystem::path path(const std::filesystem::path& dataHome) {
    return dataHome / "applications" / DesktopEntry::autostartFileName();
}

std::optional<std::string> entry(std::string_view executable) {
    // " %u" is added to this value only afterwards, so its percent sign stays the field code that
    // the desktop replaces with the address.
    const auto exec = DesktopEntry::startingExecValue(executable, {}, "%");
    if (!exec)
        return std::nullopt;
    // The app's own entry (Resources/com.pelloro.mac.desktop) with the real path: it also puts the
    // app in the desktop's application list.
    return DesktopEntry::applicationEntry({{"GenericName", "Mail"},
                                           {"Comment", "Your business inbox over any app, one shortcut away"},
                                           {"Icon", std::string(iconName)},
                                           {"TryExec", DesktopEntry::escapeValue(executable)},
                                           {"Exec", *exec + " %u"},
                                           {"MimeType", std::string(mimeType) + ";"},
                                           {"Terminal", "false"},
                                           {"Categories", "Network;Email;"},
                                           {"StartupNotify", "false"},
                                           {"SingleMainWindow", "true"},
                                           {"X-GNOME-UsesNotifications", "true"}});
}

namespace {

// The file's text, or none when it is missing or unreadable.
std::optional<std::string> contents(const std::filesystem::path& file) {
    try {
        return AtomicFile::read(file, 4 * 1024 * 1024);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Writes `text` unless the file holds exactly it already; the failure's text otherwise.
std::optional<std::string> keep(const std::filesystem::path& file, const std::string& text) {
    // A file that can't be read compares unequal to every text, even an empty one, so it is
    // written.
    if (contents(file) == text)
        return std::nullopt;
    std::error_code error;
    // An error here isn't returned; the write below decides whether `keep` succeeded.
    std::filesystem::create_directories(file.parent_path(), error);
    if (auto failure = AtomicFile::replace(file, text, 0644))
        return failure->message();
    return std::nullopt;
}

std::filesystem::path cachePath(const std::filesystem::path& dataHome) {
    return dataHome / "applications" / MimeInfoCache::fileName;
}

} // namespace

bool keepCurrent(const std::filesystem::path& dataHome, std::string_view executable) {
    const auto text = entry(executable);
    if (!text) {
        Log::app.error("no pelloro-mac: handler: the app's path can't be written in a desktop entry");
        return false;
    }
    const auto file = path(dataHome);
    // Must be read before `keep`, which makes the file equal to the text; it only decides whether
    // the change is logged.
    const bool changed = contents(file) != *text;
    if (auto failure = keep(file, *text)) {
        Log::app.error("no pelloro-mac: handler: " + *failure);
        return false;
    }
    // GIO and xdg-mime find a scheme's handler through the folder's cache, not the entry's MimeType line.
    const auto cache = cachePath(dataHome);
    // A desktop entry's id is its file name within the applications folder, so the cache must list
    // the same name that `path` uses.
    const auto id = DesktopEntry::autostartFileName();
    // With no cache yet, the edit starts from empty text and makes the group with this one line.
    // If this write fails, the entry stays, and a later call finds it current and tries the cache
    // again.
    if (auto failure = keep(cache, MimeInfoCache::withHandler(contents(cache).value_or(""), mimeType, id))) {
        Log::app.error("no pelloro-mac: handler: " + *failure);
        return false;
    }
    if (changed)
        Log::app.info("pelloro-mac: addresses open " + std::string(executable));
    return true;
}

void remove(const std::filesystem::path& dataHome) {
    std::error_code ignored;
    std::filesystem::remove(path(dataHome), ignored);
    const auto cache = cachePath(dataHome);
    // Without a cache there is no id to take out, and none is created. A failed write is not
    // reported.
    if (const auto text = contents(cache))
        keep(cache, MimeInfoCache::withoutHandler(*text, mimeType, DesktopEntry::autostartFileName()));
}

} // namespace pelloro::SchemeHandlerEntry
