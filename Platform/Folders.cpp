#include "Platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace pelloro::Folders {

namespace fs = std::filesystem;

namespace {

// Makes one folder 0700. True when it was made, false when something is there already.
bool makeOne(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST)
            return false;
        throw std::system_error(errno, std::generic_category(), "cannot make " + folder.string());
    }
    // The umask may have taken bits from the mode asked for; none are given back to anyone else.
    if (::chmod(folder.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot set the mode of " + folder.string());
    return true;
}

const char* variableName(Base base) {
    switch (base) {
    case Base::config:
        return "XDG_CONFIG_HOME";
    case Base::data:
        return "XDG_DATA_HOME";
    case Base::state:
        return "XDG_STATE_HOME";
    }
    return "XDG_CONFIG_HOME";
}

fs::path belowHome(Base base) {
    switch (base) {
    case Base::config:
        return ".config";
    case Base::data:
        return fs::path(".local") / "share";
    case Base::state:
        return fs::path(".local") / "state";
    }
    return ".config";
}

} // namespace

void createPrivate(const fs::path& folder) {
    // From the deepest folder that exists down to `folder`, so that only what is missing is made.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder.lexically_normal(); !at.empty(); at = at.parent_path()) {
        if (fs::exists(at, error))
            break;
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        makeOne(*it);
    if (!fs::is_directory(folder, error))
        throw std::system_error(ENOTDIR, std::generic_category(), "cannot make " + folder.string());
}

bool isPrivate(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

fs::path homeless(const fs::path& temporary) {
    const fs::path known = temporary / ("pelloro-" + std::to_string(::getuid()));
    try {
        makeOne(known);
    } catch (const std::system_error&) {
        // Not ours to make; a fresh folder below serves instead.
    }
    if (isPrivate(known))
        return known;
    std::string pattern = (temporary / ("pelloro-" + std::to_string(::getuid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(),
                                "cannot make a folder in " + temporary.string());
    return pattern;
}

std::optional<fs::path> home() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        // A session without HOME still has a home folder in the password database.
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    std::error_code error;
    if (!home || home[0] != '/' || !fs::is_directory(home, error))
        return std::nullopt;
    return fs::path(home);
}

std::optional<fs::path> userFolder(Base base, const char* variable, const std::optional<fs::path>& home) {
    // The base-directory rules ignore a relative value.
    if (variable && variable[0] == '/')
        return fs::path(variable);
    if (home && home->is_absolute())
        return *home / belowHome(base);
    return std::nullopt;
}

std::optional<fs::path> userFolder(Base base) {
    if (auto folder = userFolder(base, std::getenv(variableName(base)), home()))
        return folder;
    std::error_code error;
    auto temporary = fs::temp_directory_path(error);
    if (error)
        temporary = "/tmp";
    try {
        return homeless(temporary) / belowHome(base);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace pelloro::Folders
