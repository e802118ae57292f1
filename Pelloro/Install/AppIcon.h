// The app's own icon in the user's hicolor icon theme, which the desktop entry names by the app's
// identifier, so the application list and the desktop's dialogs show it.
//
// The bundle ships one scalable picture (Contents/Resources/icons/com.pelloro.mac.svg); hicolor's
// "scalable/apps" folder takes it at every size. Copying it there and touching the theme's top folder
// is what the icon theme's rules ask of an install: toolkits notice the newer folder and read it again
// (a cache older than the folder is ignored).
//
//   AppIcon::keepCurrent(dataHome, bundle / "Contents/Resources/icons/com.pelloro.mac.svg");
//
// Any thread.
#pragma once

#include <filesystem>

namespace pelloro::AppIcon {

// $XDG_DATA_HOME/icons/hicolor/scalable/apps/com.pelloro.mac.svg
std::filesystem::path path(const std::filesystem::path& dataHome);

// The picture in a bundle's resources.
std::filesystem::path source(const std::filesystem::path& resources);

// Copies `picture` into the theme unless the same bytes are there already; false (with the reason
// logged) when it could not.
bool keepCurrent(const std::filesystem::path& dataHome, const std::filesystem::path& picture);

// Removes the icon; a missing one is no failure.
void remove(const std::filesystem::path& dataHome);

} // namespace pelloro::AppIcon
