#include "Platform/Linux/FileSettingsStore.h"

#include "PelloroCore/JsonText.h"
#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/Log.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace pelloro {

namespace {

// Writes `bytes` over `file` in one step. Answers the failure, if any; on failure `file` is untouched.
std::optional<std::string> replaceAtomically(const std::filesystem::path& file, const std::string& bytes) {
    try {
        Folders::createPrivate(file.parent_path());
    } catch (const std::system_error& failure) {
        return failure.what();
    }
    if (auto failure = AtomicFile::replace(file, bytes, 0600))
        return failure->message();
    return std::nullopt;
}

} // namespace

FileSettingsStore::FileSettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

std::filesystem::path FileSettingsStore::defaultFile() {
    const auto config = Folders::userFolder(Folders::Base::config);
    return config ? *config / "pelloro" / "defaults.json" : std::filesystem::path();
}

std::optional<std::filesystem::path> FileSettingsStore::defaultFile(const char* xdgConfigHome,
                                                                    const char* home) {
    const auto config = Folders::userFolder(Folders::Base::config, xdgConfigHome,
                                            home ? std::optional<std::filesystem::path>(home) : std::nullopt);
    if (!config)
        return std::nullopt;
    return *config / "pelloro" / "defaults.json";
}

void FileSettingsStore::load() {
    std::error_code ec;
    const auto status = std::filesystem::status(file_, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return;
    std::string unusable;
    if (ec) {
        Log::app.error("settings not read from " + file_.string() + ": " + ec.message());
        return;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        // A pipe or a device would never end, a folder never reads; neither is a settings file.
        unusable = "not a file";
    } else {
        try {
            const auto parsed =
                JsonText::parse(AtomicFile::read(file_, largestFile), {.maxDepth = deepestValue});
            if (parsed.is_object()) {
                values_ = parsed;
                return;
            }
            unusable = "not a JSON object";
        } catch (const JsonText::Error& error) {
            unusable = std::string("not a JSON object: ") + error.what();
        } catch (const std::system_error& failure) {
            if (failure.code().value() != EFBIG) {
                Log::app.error("settings not read from " + file_.string() + ": " + failure.code().message());
                return;
            }
            unusable = "larger than " + std::to_string(largestFile) + " bytes";
        }
    }
    // Kept for a person to look at; the next save writes a fresh file.
    auto aside = file_;
    aside += ".corrupt";
    std::filesystem::rename(file_, aside, ec);
    Log::app.error("settings file " + file_.string() + " is " + unusable + "; starting empty" +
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
    // Compact: indentation grows with the nesting, and a deep value would make every save huge.
    const auto bytes = values_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (const auto failure = replaceAtomically(file_, bytes))
        Log::app.error("settings not saved: " + *failure);
}

} // namespace pelloro
