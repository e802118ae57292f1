/*
 * Exchanges the installed bundle with a staged one and carries the facts of that install across
 * the relaunch. `record` builds the JSON object to store; on the next start `outcome` reads it
 * back and compares its build with the running one. `canReplaceSelf` tells beforehand whether the
 * location and permissions allow the swap.
 */
#include "Pelloro/Update/UpdateInstall.h"

#include "PelloroCore/AppLocation.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace pelloro::UpdateInstall {

namespace fs = std::filesystem;

void replace(const fs::path& bundle, const fs::path& staged) {
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) == 0)
        return;
    // Kept at once, because later calls may overwrite `errno`.
    const int error = errno;
    // These three codes lead to the fallback below; any other error ends the replacement with both
    // folders where they were.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        throw std::system_error(error, std::generic_category(), "can't put " + bundle.string() + " in place");
    // No exchange on this file system: two renames, the old copy parked under a name of its own.
    const fs::path aside = staged.parent_path() / (staged.filename().string() + ".old");
    if (::rename(bundle.c_str(), aside.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "can't move " + bundle.string() + " aside");
    if (::rename(staged.c_str(), bundle.c_str()) != 0) {
        // The rename that puts the old copy back can change `errno`, so the cause of the failure
        // is saved first.
        const int second = errno;
        ::rename(aside.c_str(), bundle.c_str());
        throw std::system_error(second, std::generic_category(),
                                "can't put " + bundle.string() + " in place");
    }
    if (::rename(aside.c_str(), staged.c_str()) != 0) {
        // The new copy is in place; the old one stays parked beside the staging spot, in the same
        // private folder, and goes with it.
    }
}

nlohmann::json record(const std::string& from, const std::string& to, const std::string& version,
                      const std::string& how) {
    return {{"from", from}, {"to", to}, {"version", version}, {"how", how}};
}

std::optional<Outcome> outcome(const std::optional<nlohmann::json>& stored, const std::string& runningBuild) {
    if (!stored || !stored->is_object())
        return std::nullopt;
    // A single value that is not text rejects the whole record, so `get<std::string>` below can't
    // meet another type and throw.
    for (const auto& [key, value] : stored->items())
        if (!value.is_string())
            return std::nullopt;
    auto text = [&](const char* key) {
        auto found = stored->find(key);
        return found == stored->end() ? std::string("?") : found->get<std::string>();
    };
    Outcome result;
    // The reported "to" is the record's "version", while the record's own "to" is the build
    // compared below: with "to" 58 and "version" 1.4, the report says 1.4 and build 58 counts as
    // updated.
    result.props = {{"from", text("from")}, {"to", text("version")}, {"how", text("how")}};
    const auto to = stored->find("to");
    result.updated = to != stored->end() && to->get<std::string>() == runningBuild;
    return result;
}

bool canReplaceSelf(const fs::path& bundle, const fs::path& home) {
    if (!AppLocation::inApplications(bundle.string(), home.string()))
        return false;
    // A rename changes the entry in the parent folder, and moving a folder to another parent also
    // needs write permission on the folder itself.
    return ::access(bundle.parent_path().c_str(), W_OK) == 0 && ::access(bundle.c_str(), W_OK) == 0;
}

} // namespace pelloro::UpdateInstall
