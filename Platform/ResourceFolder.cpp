/*
 * Tries the bundle's folder first and the override second, asking the file system about each
 * before accepting it.
 */
#include "Platform/ResourceFolder.h"

#include <system_error>

namespace pelloro {

namespace {

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

std::optional<std::filesystem::path> locateResourceFolder(const std::filesystem::path& executable,
                                                          const std::optional<std::string>& override) {
    if (executable.has_parent_path()) {
        // A relative "bin/app" gives "Resources", looked up from the working folder.
        auto bundled = executable.parent_path().parent_path() / "Resources";
        if (isFolder(bundled))
            return bundled.lexically_normal();
    }
    if (override && !override->empty() && isFolder(*override))
        return std::filesystem::path(*override).lexically_normal();
    return std::nullopt;
}

} // namespace pelloro
