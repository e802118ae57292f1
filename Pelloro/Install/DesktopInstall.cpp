/*
 * Ties the desktop entry and the theme icon together, so that installing or removing a copy
 * handles both through one call. The path helpers find the executable and the resources inside a
 * bundle.
 */
#include "Pelloro/Install/DesktopInstall.h"

#include "Pelloro/Install/AppIcon.h"
#include "Pelloro/Install/SchemeHandlerEntry.h"

namespace pelloro::DesktopInstall {

std::filesystem::path executable(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "MacOS" / "Pelloro";
}

std::filesystem::path resources(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "Resources";
}

bool keepCurrent(const std::filesystem::path& dataHome, const std::filesystem::path& executable,
                 const std::optional<std::filesystem::path>& resources) {
    // The icon first: a desktop that reads the entry the moment it appears finds its icon.
    const bool icon = !resources || AppIcon::keepCurrent(dataHome, AppIcon::source(*resources));
    // Kept in its own variable so the entry is written even when the icon failed; having no
    // resources counts as success for the icon.
    const bool entry = SchemeHandlerEntry::keepCurrent(dataHome, executable.string());
    return icon && entry;
}

void remove(const std::filesystem::path& dataHome) {
    SchemeHandlerEntry::remove(dataHome);
    AppIcon::remove(dataHome);
}

} // namespace pelloro::DesktopInstall
