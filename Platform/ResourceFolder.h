// Where the files the app ships beside its executable live: icons, page scripts, style sheets.
//
// An installed app is a bundle folder, `Pelloro.app/Contents/MacOS/Pelloro` next to
// `Pelloro.app/Contents/Resources/`, so the folder is found from the executable's own place. A build
// run from elsewhere (tests, a developer's build folder) names the source tree's Resources/ in the
// environment variable PELLORO_RESOURCES instead.
//
//   if (auto folder = resourceFolder()) load(*folder / "PageStyle.css");
//
// `locateResourceFolder` is the rule itself, given the executable's path and the variable's value;
// `resourceFolder` applies it to this process (the platform layer knows how to find the executable).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelloro {

// The bundle's Resources/ beside the executable's folder when that is a folder, else the override
// when it names a folder, else none. A relative override is taken as given (from the working folder).
std::optional<std::filesystem::path> locateResourceFolder(const std::filesystem::path& executable,
                                                          const std::optional<std::string>& override);

// The resources folder of the running process; none when neither place exists.
std::optional<std::filesystem::path> resourceFolder();

} // namespace pelloro
