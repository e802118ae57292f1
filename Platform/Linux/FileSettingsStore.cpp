#include "Platform/Linux/FileSettingsStore.h"

#include "PelloroCore/JsonText.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace pelloro {

namespace {

// Writes `bytes` over `file` in one step. Answers the failure, if any; on failure `file` is untouched.
std::optional<std::string> replaceAtomically(const std::filesystem::path& file, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (auto failure = AtomicFile::replace(file, bytes, 0600))
        return failure->message();
    return std::nullopt;
}

} // namespace

FileSettingsStore::FileSettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

std::filesystem::path FileSettingsStore::defaultFile() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        // A session without HOME still has a home folder in the password database.
        if (const passwd* entry = getpwuid(getuid()))
            home = entry->pw_dir;
    }
    return defaultFile(std::getenv("XDG_CONFIG_HOME"), home);
}

std::filesystem::path FileSettingsStore::defaultFile(const char* xdgConfigHome, const char* home) {
    std::filesystem::path config;
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        config = xdgConfigHome;
    else if (home && home[0] == '/')
        config = std::filesystem::path(home) / ".config";
    else
        config = std::filesystem::temp_directory_path() / ("pelloro-" + std::to_string(getuid()));
    return config / "pelloro" / "defaults.json";
}

void FileSettingsStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
        return;
    std::string bytes;
    try {
        bytes = AtomicFile::read(file_, AtomicFile::anySize);
    } catch (const std::system_error& failure) {
        Log::app.error("settings not read from " + file_.string() + ": " + failure.code().message());
        return;
    }
    auto parsed = JsonText::tryParse(bytes);
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return;
    }
    // Kept for a person to look at; the next save writes a fresh file.
    auto aside = file_;
    aside += ".corrupt";
    std::filesystem::rename(file_, aside, ec);
    Log::app.error("settings file " + file_.string() + " is not a JSON object; starting empty" +
                   (ec ? std::string() : ", the old one is " + aside.string()));
}

std::optional<nlohmann::json> FileSettingsStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

void FileSettingsStore::setValue(std::string_view key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found != values_.end() && *found == value)
        return;
    values_[std::string(key)] = std::move(value);
    save();
}

void FileSettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return;
    values_.erase(found);
    save();
}

void FileSettingsStore::save() {
    // Text that is not UTF-8 is written with replacement characters rather than failing the save.
    const auto bytes = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (const auto failure = replaceAtomically(file_, bytes))
        Log::app.error("settings not saved: " + *failure);
}

} // namespace pelloro
