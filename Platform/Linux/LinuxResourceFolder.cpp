// The running process's resources folder on Linux: the executable comes from /proc/self/exe, which
// names the real file even when the app was started through a link.
#include "Platform/ResourceFolder.h"

#include <cstdlib>
#include <system_error>

namespace pelloro {

std::optional<std::filesystem::path> resourceFolder() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        executable.clear();
    std::optional<std::string> override;
    if (const char* value = std::getenv("PELLORO_RESOURCES"))
        override = value;
    return locateResourceFolder(executable, override);
}

} // namespace pelloro
