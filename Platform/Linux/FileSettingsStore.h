// The user-defaults store in one JSON file, by default "$XDG_CONFIG_HOME/pelloro/defaults.json"
// (~/.config when XDG_CONFIG_HOME is unset or not absolute): an object of key to value.
//
//   FileSettingsStore settings(FileSettingsStore::defaultFile());
//
// The file is read once, when the store is made, and rewritten whole after every change: into a new
// file in the same folder, flushed to disk, then renamed over the old one, so that a crash or a full
// disk leaves either the old file or the new one, never half of one. A file that cannot be read as a
// JSON object is moved aside to "defaults.json.corrupt" (for a person to look at) and the store starts
// empty. Failures are logged in the "app" category; the values stay in memory either way.
//
// Threading: every member may be called from any thread; writes are serialised.
#pragma once

#include "Platform/SettingsStore.h"

#include <filesystem>
#include <mutex>

namespace pelloro {

class FileSettingsStore final : public SettingsStore {
public:
    explicit FileSettingsStore(std::filesystem::path file);

    // Where the store lives for the current user, from the environment.
    static std::filesystem::path defaultFile();
    // The same, from the given values of XDG_CONFIG_HOME and HOME (either may be null).
    static std::filesystem::path defaultFile(const char* xdgConfigHome, const char* home);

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
