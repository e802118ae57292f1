/*
 * Sorts a bundle's path into Applications, disk image, downloads or elsewhere. Bundle and folders
 * alike are first resolved to real paths and then compared by component. `place` asks
 * `inApplications` first and tries the other places only when that says no, so the first match
 * wins.
 */
#include "Pelloro/Install/BundlePlace.h"

#include "PelloroCore/AppLocation.h"

#include <system_error>

namespace pelloro::BundlePlace {

namespace fs = std::filesystem;

namespace {

// The real path without a trailing separator, or none when it cannot be resolved.
std::optional<fs::path> real(const fs::path& path) {
    // A `userApplications` left empty therefore contains nothing.
    if (path.empty())
        return std::nullopt;
    std::error_code error;
    // The weak form accepts a path whose last parts don't exist, so a missing Applications folder
    // still resolves.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        return std::nullopt;
    resolved = resolved.lexically_normal();
    // "/home/u/Applications/" ends in an empty component that would match no bundle's path; its
    // parent path drops it. The root "/" has no relative path and stays.
    if (!resolved.has_filename() && resolved.has_relative_path())
        resolved = resolved.parent_path();
    return resolved;
}

// Component by component, so "/Applications2" is not inside "/Applications".
bool strictlyInside(const fs::path& path, const fs::path& folder) {
    auto at = path.begin();
    for (const auto& part : folder) {
        if (at == path.end() || *at != part)
            return false;
        ++at;
    }
    // With folder "/Applications", the path "/Applications/Pelloro.app" still has "Pelloro.app"
    // left here and is inside; "/Applications" itself has nothing left and is not.
    return at != path.end() && !at->empty();
}

bool inside(const fs::path& bundle, const std::optional<fs::path>& folder) {
    if (!folder)
        return false;
    auto realFolder = real(*folder);
    return realFolder && strictlyInside(bundle, *realFolder);
}

} // namespace

Folders Folders::forHome(const fs::path& home) {
    return {
        .systemApplications = "/Applications", .userApplications = home / "Applications", .downloads = {}};
}

bool inApplications(const fs::path& bundle, const Folders& folders) {
    auto realBundle = real(bundle);
    return realBundle &&
           (inside(*realBundle, folders.systemApplications) || inside(*realBundle, folders.userApplications));
}

Place place(const fs::path& bundle, const Folders& folders) {
    if (inApplications(bundle, folders))
        return Place::applications;
    auto realBundle = real(bundle);
    if (!realBundle)
        return Place::elsewhere;
    if (AppLocation::onDiskImage(realBundle->string()))
        return Place::diskImage;
    if (inside(*realBundle, folders.downloads))
        return Place::downloads;
    return Place::elsewhere;
}

std::string_view text(Place place) {
    switch (place) {
    case Place::applications:
        return "applications";
    case Place::diskImage:
        return "disk image";
    case Place::downloads:
        return "downloads";
    case Place::elsewhere:
        return "elsewhere";
    }
    // Reached only by a value outside the enumerators.
    return "elsewhere";
}

} // namespace pelloro::BundlePlace
