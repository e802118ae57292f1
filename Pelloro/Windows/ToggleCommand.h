// The command line that shows or hides the running copy's panel: the app started again with
// `--toggle`, which hands the request to the copy that runs. The screens show it where the app has no
// global shortcut, for the user to bind in the desktop's keyboard settings, whose custom shortcuts
// read a command as a shell would: the path is quoted when it holds anything a shell reads.
//
//   toggleCommand("/home/ann/Apps/pelloro")        // /home/ann/Apps/pelloro --toggle
//   toggleCommand("/home/ann/My Apps/pelloro")     // '/home/ann/My Apps/pelloro' --toggle
#pragma once

#include <filesystem>
#include <string>

namespace pelloro {

std::string toggleCommand(const std::filesystem::path& executable);

} // namespace pelloro
