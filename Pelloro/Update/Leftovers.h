// What a crash or a killed process leaves behind, removed at the next start: copies staged beside the
// app by an update or a move, swaps the move did not finish, update downloads in the temporary folder
// and the temporaries of files written in one step (the settings, the report queue, the autostart
// entry).
//
//   auto removed = Leftovers::remove({.applicationsFolders = {"/Applications", home / "Applications"},
//                                     .temporaryFolder = "/tmp", .files = {settingsFile},
//                                     .identifier = "com.pelloro.mac"});
//
// Only what is the app's own goes: an item must have the exact name the app gives it (with the six
// random characters of a private name), belong to this user, be no link, be older than this run, and
// a bundle in it must be
// this app (by its identifier) or an unfinished copy with no identifier yet. Anything else, another
// user's or another app's, stays.
//
// Run it once the single-copy rule has let this copy go on, so that no other copy of the app is at
// work on these items. Threading: any thread; blocks on the file system (background work).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace pelloro::Leftovers {

struct Places {
    // The folders where copies of the app live and are staged: the Applications folders and the one
    // holding the running copy.
    std::vector<std::filesystem::path> applicationsFolders;
    // Where update downloads are made.
    std::filesystem::path temporaryFolder;
    // Files written in one step, whose temporaries lie beside them.
    std::vector<std::filesystem::path> files;
    std::string identifier;
    // Items changed since are this run's own (a write or a staging under way) and stay.
    std::chrono::system_clock::time_point before = std::chrono::system_clock::time_point::max();
};

// Removes what it finds; answers the paths removed.
std::vector<std::filesystem::path> remove(const Places& places);

} // namespace pelloro::Leftovers
