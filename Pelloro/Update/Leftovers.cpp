/*
 * Finds and deletes what an interrupted update, move or file write left on disk. `remove` goes
 * through the Applications folders, then the temporary folder, then the files written in one step.
 * In the folders it deletes an entry only when its name, owner, kind and age all fit, and for
 * bundles the contents too. Failures are not reported: a folder that can't be opened is passed
 * over, and an item that can't be deleted is absent from the result.
 */
#include "Pelloro/Update/Leftovers.h"

#include "Pelloro/Services/BundleFacts.h"
#include "Pelloro/Staging/PrivateFolder.h"
#include "Platform/AtomicFile.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pelloro::Leftovers {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t randomCharacters = 6;

// Plain ASCII ranges, so the answer does not depend on the locale.
bool isRandomPart(std::string_view text) {
    return text.size() == randomCharacters && std::ranges::all_of(text, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// This user's, of the given kind, no link, and (when `before` is given) older than it.
bool ownedAs(const fs::path& path, mode_t kind,
             std::chrono::system_clock::time_point before = std::chrono::system_clock::time_point::max()) {
    struct stat info {};
    // `lstat` looks at the link itself, so a symbolic link fails the kind test instead of passing
    // for the folder it points to.
    return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind &&
           info.st_uid == ::getuid() && AtomicFile::changedBefore(info, before);
}

// The app's name in a staging folder's name ".NAME.app<mark>XXXXXX", or none.
std::optional<std::string> stagedAppName(std::string_view name, std::string_view mark) {
    // The length is tested first because the subtractions below would wrap around on a shorter
    // name.
    if (!name.starts_with('.') || name.size() < 1 + mark.size() + randomCharacters)
        return std::nullopt;
    // With "a1B2c3" at the end of ".Pelloro.app<mark>a1B2c3", `rest` is "Pelloro.app<mark>" and
    // `app` becomes "Pelloro.app".
    const auto random = name.substr(name.size() - randomCharacters);
    const auto rest = name.substr(1, name.size() - 1 - randomCharacters);
    if (!isRandomPart(random) || !rest.ends_with(mark))
        return std::nullopt;
    const auto app = rest.substr(0, rest.size() - mark.size());
    // ".app" alone is four characters and names no app, so the name must be longer.
    if (app.size() <= 4 || !app.ends_with(".app"))
        return std::nullopt;
    return std::string(app);
}

// A bundle folder of this app, or one copied only in part, whose facts can't be read yet.
bool oursOrUnfinished(const fs::path& bundle, const std::string& identifier) {
    if (!ownedAs(bundle, S_IFDIR))
        return false;
    try {
        const auto info = BundleFacts::read(bundle);
        return info.identifier == identifier;
    } catch (const BundleFacts::Unreadable&) {
        std::error_code error;
        // Unreadable facts count as an unfinished copy only while the info file is absent. A
        // bundle that has the file but can't be read may be another app's, so it stays.
        return !fs::exists(bundle / BundleInfo::file, error);
    }
}

// A private staging folder that holds nothing, or only a copy of this app under the name it was made
// for.
bool stagingOfOurs(const fs::path& folder, const std::string& appName, const Places& places) {
    // The age limit applies to the staging folder alone; the bundle inside is tested for kind,
    // owner and identity.
    if (!ownedAs(folder, S_IFDIR, places.before))
        return false;
    std::error_code error;
    // One foreign entry keeps the whole folder, because the deletion is recursive. An empty folder
    // never enters the loop and counts as ours.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename() != appName || !oursOrUnfinished(entry.path(), places.identifier))
            return false;
    // A folder that can't be opened yields no entries either; the error tells it from an empty
    // one.
    return !error;
}

// A download folder "pelloro-update-XXXXXX" holding at most its archive "Pelloro-update-XXXXXX.zip".
bool downloadOfOurs(const fs::path& folder, std::chrono::system_clock::time_point before) {
    const auto name = folder.filename().string();
    const std::string_view prefix = Staging::downloadFolderPrefix;
    // The prefix test has to come first, since `substr` throws when the name is shorter than the
    // prefix.
    if (!name.starts_with(prefix) || !isRandomPart(std::string_view(name).substr(prefix.size())) ||
        !ownedAs(folder, S_IFDIR, before))
        return false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const auto file = entry.path().filename().string();
        const std::string_view filePrefix = Staging::downloadFilePrefix;
        // Whatever stands between the prefix and the four characters of ".zip" must be exactly the
        // random part.
        if (!file.starts_with(filePrefix) || !file.ends_with(".zip") ||
            !isRandomPart(
                std::string_view(file).substr(filePrefix.size(), file.size() - filePrefix.size() - 4)))
            return false;
    }
    return !error;
}

// Lists only complete deletions; one that fails may already have removed part of the contents.
void removeItem(const fs::path& path, std::vector<fs::path>& removed) {
    std::error_code error;
    fs::remove_all(path, error);
    if (!error)
        removed.push_back(path);
}

} // namespace

std::vector<fs::path> remove(const Places& places) {
    std::vector<fs::path> removed;
    for (const auto& folder : places.applicationsFolders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const auto name = entry.path().filename().string();
            bool ours = false;
            for (const std::string_view mark : {Staging::updatingMark, Staging::movingMark})
                if (const auto app = stagedAppName(name, mark))
                    ours = ours || stagingOfOurs(entry.path(), *app, places);
            // A swap the move did not finish holds the older copy itself.
            const std::string_view swap = Staging::swapMark;
            // This name has no random part, and the folder is the bundle itself rather than a
            // private folder around one, so it is checked directly and not through
            // `stagingOfOurs`.
            if (name.starts_with('.') && name.ends_with(swap)) {
                const auto app = name.substr(1, name.size() - 1 - swap.size());
                ours = ours || (app.size() > 4 && app.ends_with(".app") &&
                                ownedAs(entry.path(), S_IFDIR, places.before) &&
                                oursOrUnfinished(entry.path(), places.identifier));
            }
            if (ours)
                removeItem(entry.path(), removed);
        }
    }
    // An empty path means that no download folder is searched.
    if (!places.temporaryFolder.empty()) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(places.temporaryFolder, error))
            if (downloadOfOurs(entry.path(), places.before))
                removeItem(entry.path(), removed);
    }
    // These temporaries are found and removed by `AtomicFile`, under the same age limit; their
    // paths just join the list.
    for (const auto& file : places.files)
        for (auto& temporary : AtomicFile::removeLeftovers(file, places.before))
            removed.push_back(std::move(temporary));
    return removed;
}

} // namespace pelloro::Leftovers
