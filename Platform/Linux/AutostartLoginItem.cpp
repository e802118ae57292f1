/*
 * Keeps one autostart file in step with the text this copy would write. `status` reads the file
 * afresh on each call and answers a failed read with a status, while `registerItem` and
 * `unregisterItem` report failure by throwing. The object remembers nothing but the path and the
 * entry.
 */
#include "Platform/Linux/AutostartLoginItem.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/Linux/Ownership.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace pelloro {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWithErrno(int code, const std::string& what) {
    throw std::system_error(code, std::generic_category(), what);
}

// Whether the user switched the entry off in the desktop's startup settings.
bool switchedOff(const std::string& text) {
    const KeyFilePtr keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return false;
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    // A missing key and a value that isn't a boolean both set the error and come back as none, so
    // the caller picks the default.
    auto flag = [&](const char* key) -> std::optional<bool> {
        Error error;
        const gboolean value = g_key_file_get_boolean(keys.get(), group, key, error.out());
        if (error)
            return std::nullopt;
        return value != FALSE;
    };
    // Each key has its own default: without the first the entry counts as not hidden, without the
    // second as enabled.
    return flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN).value_or(false) ||
           !flag("X-GNOME-Autostart-enabled").value_or(true);
}

// Writes `bytes` over `file` in one step; entries are read by the session as this user, and readable
// by others like any other entry.
void replaceAtomically(const fs::path& file, const std::string& bytes) {
    // A relative path would be resolved against the process's working directory, so it is refused
    // before any folder is made.
    if (!file.is_absolute())
        throw std::runtime_error("no folder for the autostart entry");
    Folders::createPrivate(file.parent_path());
    if (auto failure = AtomicFile::replace(file, bytes, 0644))
        failWithErrno(failure->code, failure->action);
}

} // namespace

AutostartLoginItem::AutostartLoginItem(fs::path file, std::optional<std::string> entry)
    : file_(std::move(file)), entry_(std::move(entry)) {}

LoginItemService::Status AutostartLoginItem::status() const {
    std::error_code ec;
    const auto type = fs::status(file_, ec).type();
    if (type == fs::file_type::not_found)
        return Status::notRegistered;
    if (ec || type != fs::file_type::regular)
        return Status::notFound;
    std::string text;
    try {
        text = AtomicFile::read(file_, AtomicFile::anySize);
    } catch (const std::system_error&) {
        return Status::notFound;
    }
    // Compared byte for byte and before the switches are read; one differing byte sends the entry
    // on to the two cases below.
    if (entry_ && text == *entry_)
        return Status::enabled;
    if (switchedOff(text))
        return Status::notRegistered;
    return Status::otherCopy;
}

void AutostartLoginItem::registerItem() {
    if (!entry_)
        throw std::runtime_error("this copy's path can't be written in an autostart entry");
    replaceAtomically(file_, *entry_);
}

void AutostartLoginItem::unregisterItem() {
    // A file that is already gone counts as removed, so unregistering twice doesn't fail.
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
        failWithErrno(errno, "cannot remove " + file_.string());
}

fs::path AutostartLoginItem::configHome() {
    return Folders::userFolder(Folders::Base::config).value_or(fs::path());
}

} // namespace pelloro
