// Putting a staged version in place of the running copy, the record that crosses the relaunch, and
// whether this copy may replace itself at all.
//
//   UpdateInstall::replace(bundle, staged.app);   // the old copy is now at staged.app
//   SettingsKeys::updatingFrom.write(settings, UpdateInstall::record(from, to, version, "restart"));
//   ...next start...
//   if (auto last = UpdateInstall::outcome(SettingsKeys::updatingFrom.read(settings), build)) report(*last);
//
// Threading: `replace` and `canReplaceSelf` touch the file system and block briefly (renames and
// permission checks only); the rest is pure.
#pragma once

#include "PelloroCore/ReportEvent.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pelloro::UpdateInstall {

// Swaps the folders at `bundle` and `staged` in one step (both on one file system), so that no
// moment exists without a whole app at `bundle`. Where the file system can't swap, the old copy is
// renamed aside and the new one into place, and the old one is put back when the second step fails.
// Throws std::system_error; afterwards `staged` holds the old copy.
void replace(const std::filesystem::path& bundle, const std::filesystem::path& staged);

// The install record stored under `SettingsKeys::updatingFrom`: texts under "from", "to", "version" and
// "how".
nlohmann::json record(const std::string& from, const std::string& to, const std::string& version,
                      const std::string& how);

// What the next start reports about a stored record.
struct Outcome {
    bool updated = false; // the running build is the one the record went to
    ReportProps props;    // "from", "to" (the version text) and "how", "?" where missing
};

// None when nothing is stored or the value is not an object of texts (it is then left alone).
std::optional<Outcome> outcome(const std::optional<nlohmann::json>& stored, const std::string& runningBuild);

// Inside an Applications folder ("/Applications/" or the home folder's), with the folder holding it
// and the bundle itself writable.
bool canReplaceSelf(const std::filesystem::path& bundle, const std::filesystem::path& home);

} // namespace pelloro::UpdateInstall
