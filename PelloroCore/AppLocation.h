// Rules about where the application's bundle lives, on paths given as text.
//
// The move to Applications uses them to describe where the app runs from and to choose the
// destination; the self-update replaces its own copy only when that lies inside an Applications
// folder by the same rule. Every test is a plain, case-sensitive prefix
// on the path exactly as passed: no link is resolved and nothing is normalised, so two spellings of
// one folder can disagree, and that is accepted. Nothing here touches the file system.
//
//   AppLocation::inApplications("/home/ann/Applications/Pelloro.app", "/home/ann"); // true
//   AppLocation::volume("/Volumes/Installer/Pelloro.app");                           // "/Volumes/Installer"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelloro::AppLocation {

// Inside "/Applications/" or `home` + "/Applications/". The folders themselves are not inside.
// `home` is absolute and has no trailing "/"; one with it never matches the user's folder.
bool inApplications(std::string_view path, std::string_view home);

// Under "/Volumes/". Linux mounts nothing there by itself; a copy that runs from such a folder (an
// image or share someone mounted there) reports its place as "disk image" and is never put in the
// Trash after a move.
bool onDiskImage(std::string_view path);

// "/Volumes/" and the name of the folder in it, or none when the path is not under "/Volumes/".
std::optional<std::string> volume(std::string_view path);

// Where a move puts the bundle `appName` (its file name, such as "Pelloro.app"): the system's
// Applications folder when this user may write to it, else the user's own.
std::string destination(std::string_view appName, bool systemWritable, std::string_view home);

} // namespace pelloro::AppLocation
