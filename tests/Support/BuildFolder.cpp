/*
 * Follows the process's own executable link once, climbs two levels and caches the result.
 */
#include "Support/BuildFolder.h"

namespace pelloro {

std::filesystem::path buildFolder() {
    static const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return folder;
}

} // namespace pelloro
