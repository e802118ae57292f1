// The user-defaults store in one JSON file, by default "$XDG_CONFIG_HOME/pelloro/defaults.json"
// (~/.config when XDG_CONFIG_HOME is unset or not absolute, and a private folder of the app's own when
// there is no usable home folder either; see Platform/Folders.h): an object of key to value.
//
//   FileSettingsStore settings(FileSettingsStore::defaultFile());
//
// The file is read once, when the store is made, and rewritten whole after every change: into a new
// file in the same folder, flushed to disk, then renamed over the old one, so that a crash or a full
// disk leaves either the old file or the new one, never half of one. A file that cannot be read as a
// JSON object is moved aside to "defaults.json.corrupt" (for a person to look at) and the store starts
// empty; so is one nested deeper than `deepestValue` or larger than `largestFile`, and anything that is
// not a plain file (a folder, a pipe, a device). The file is written compact, so that no value can make
// a save much larger than the value itself. Its folder is made 0700. Failures are logged in the "app"
// category; the values stay in memory either way.
//
// Threading: every member may be called from any thread; writes are serialised.
#pragma once

#include "Platform/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace pelloro {

class FileSettingsStore final : public SettingsStore {
public:
    // The app's settings are a few small values; a file beyond these is not one the app wrote.
    static constexpr std::uintmax_t largestFile = 4 * 1024 * 1024;
    static constexpr std::size_t deepestValue = 64;

    explicit FileSettingsStore(std::filesystem::path file);

    // Where the store lives for the current user, from the environment; empty when there is nowhere
    // to keep it (the values then live in memory only).
    static std::filesystem::path defaultFile();
    // The same, from the given values of XDG_CONFIG_HOME and HOME (either may be null); none when
    // neither gives an absolute folder.
    static std::optional<std::filesystem::path> defaultFile(const char* xdgConfigHome, const char* home);

    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void save();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

} // namespace pelloro
