// Where the running copy of the app lives, by the one rule the model, open at login and the move share.
//
// A copy is in Applications when its real path, with every symbolic link followed and every ".."
// resolved, lies inside the system's Applications folder or the user's own, also taken at their real
// paths. So a copy started through a link that leads into Applications counts, a link inside
// Applications that leads elsewhere does not, and neither does a sibling such as "Applications2".
// (The core's `AppLocation` rules compare the text as given; this is the rule for a path on this
// machine.) `place` is the running copy's place as the launch and move reports name it.
//
//   auto folders = BundlePlace::Folders::forHome(home);
//   model.inApplications.set(BundlePlace::inApplications(bundle, folders));
//   report("launched", {{"place", BundlePlace::text(BundlePlace::place(bundle, folders))}});
//
// Reads the file system only to follow links. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pelloro::BundlePlace {

struct Folders {
    std::filesystem::path systemApplications = "/Applications";
    std::filesystem::path userApplications;
    // The user's download folder, when known. Linux never runs a download from a hidden copy, so a copy
    // started where the browser saved it is told by this folder instead.
    std::optional<std::filesystem::path> downloads;

    // "/Applications" and `home`/Applications, with no download folder.
    static Folders forHome(const std::filesystem::path& home);
};

// The bundle lies inside one of the two Applications folders (the folders themselves are not inside).
// A path that cannot be resolved (a link loop, no permission) is not in Applications.
bool inApplications(const std::filesystem::path& bundle, const Folders& folders);

enum class Place {
    applications, // in an Applications folder
    diskImage,    // otherwise, under "/Volumes/" (see AppLocation::onDiskImage)
    downloads,    // otherwise, in the user's download folder
    elsewhere,    //
};

Place place(const std::filesystem::path& bundle, const Folders& folders);

// "applications", "disk image", "downloads" or "elsewhere".
std::string_view text(Place place);

} // namespace pelloro::BundlePlace
