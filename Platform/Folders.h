// The folders the app keeps its own files in (settings, unsent reports, the relaunched copy's log),
// made for this user alone.
//
//   Folders::createPrivate(file.parent_path());              // then write the file
//   auto config = Folders::userFolder(Folders::Base::config); // $XDG_CONFIG_HOME, ~/.config, ...
//
// A folder the app makes is 0700 whatever the umask, and so is every missing folder above it; folders
// that are there already keep their modes. Without a usable home folder (HOME and the password
// database name none, or a folder that does not exist) the app's files go to a folder of its own in the
// temporary folder: "pelloro-UID" when it is this user's own folder that nobody else may enter, or can
// be made as one, else a new one with a name nobody can guess, so that a folder planted there by
// another account is never used.
//
// Threading: any thread; everything blocks on the file system.
#pragma once

#include <filesystem>
#include <optional>

namespace pelloro::Folders {

// Makes `folder` and every missing folder above it, each 0700. Throws std::system_error naming the
// folder that could not be made.
void createPrivate(const std::filesystem::path& folder);

// `folder` is a folder (not a link to one) that this user owns and nobody else may enter.
bool isPrivate(const std::filesystem::path& folder);

// The folder of the app's files when there is no usable home folder, inside `temporary`; made when
// missing. Throws std::system_error when none can be made.
std::filesystem::path homeless(const std::filesystem::path& temporary);

// The home folder: $HOME when it is absolute, else the password database's, when that folder exists.
std::optional<std::filesystem::path> home();

// The XDG base folders, each from its variable when that is absolute, else below the home folder
// (.config, .local/share, .local/state).
enum class Base { config, data, state };

// The pure rule: none when neither the variable nor the home folder gives one.
std::optional<std::filesystem::path> userFolder(Base base, const char* variable,
                                                const std::optional<std::filesystem::path>& home);
// From this process's environment; without a home folder, below `homeless` in the system's temporary
// folder. None only when not even that can be made.
std::optional<std::filesystem::path> userFolder(Base base);

} // namespace pelloro::Folders
