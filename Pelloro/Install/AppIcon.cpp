/*
 * Installs the app's SVG icon into the hicolor theme under the given data folder and takes it out
 * again. `keepCurrent` reads the bundled picture, compares it with the installed one and replaces
 * that only when the bytes differ; `remove` deletes it. Both then touch the theme's top folder,
 * but only after a change, so an unchanged icon causes no rereading.
 */
#include "Pelloro/Install/AppIcon.h"

#include "PelloroCore/ProductConfig.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <system_error>

namespace pelloro::AppIcon {

namespace {

namespace fs = std::filesystem;

// A picture larger than this is not an icon.
constexpr std::uintmax_t sizeLimit = 4 * 1024 * 1024;

fs::path themeFolder(const fs::path& dataHome) {
    return dataHome / "icons" / "hicolor";
}

fs::path fileName() {
    return std::string(product::bundleIdentifier) + ".svg";
}

// Toolkits read a theme folder again when it is newer than what they read.
void touch(const fs::path& folder) {
    std::error_code ignored;
    fs::last_write_time(folder, fs::file_time_type::clock::now(), ignored);
}

} // namespace

fs::path path(const fs::path& dataHome) {
    return themeFolder(dataHome) / "scalable" / "apps" / fileName();
}

fs::path source(const fs::path& resources) {
    return resources / "icons" / fileName();
}

bool keepCurrent(const fs::path& dataHome, const fs::path& picture) {
    std::string bytes;
    try {
        // Read before anything is written, so an unreadable picture leaves the installed icon as
        // it was.
        bytes = AtomicFile::read(picture, sizeLimit);
    } catch (const std::system_error& error) {
        Log::app.error(std::string("app icon not installed: ") + error.what());
        return false;
    }
    const auto file = path(dataHome);
    try {
        if (AtomicFile::read(file, sizeLimit) == bytes)
            return true;
    } catch (const std::system_error&) {
        // Missing or unreadable: written anew below.
    }
    std::error_code error;
    // An error here is not reported by itself; the result hangs on the replace that follows.
    fs::create_directories(file.parent_path(), error);
    if (auto failure = AtomicFile::replace(file, bytes, 0644)) {
        Log::app.error("app icon not installed: " + failure->message());
        return false;
    }
    // Writing in scalable/apps does not change the time of the hicolor folder above it, so that is
    // set by hand.
    touch(themeFolder(dataHome));
    return true;
}

void remove(const fs::path& dataHome) {
    std::error_code error;
    if (fs::remove(path(dataHome), error))
        touch(themeFolder(dataHome));
}

} // namespace pelloro::AppIcon
