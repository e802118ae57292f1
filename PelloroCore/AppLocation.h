// Rules about where the application's bundle lives, on paths given as text.
//
// The move to Applications uses them to describe where the app runs from, to choose the destination
// and to find the volume to detach afterwards; the self-update replaces its own copy only when that
// lies inside an Applications folder by the same rule. Every test is a plain, case-sensitive prefix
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

// Under "/Volumes/", where mounted installer volumes live.
bool onDiskImage(std::string_view path);

// "/Volumes/" and the volume's name, or none when the path is not on a volume.
std::optional<std::string> volume(std::string_view path);

// Where a move puts the bundle `appName` (its file name, such as "Pelloro.app"): the system's
// Applications folder when this user may write to it, else the user's own.
std::string destination(std::string_view appName, bool systemWritable, std::string_view home);

} // namespace pelloro::AppLocation
