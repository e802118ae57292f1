/*
 * Classifies bundle paths by fixed folder prefixes and builds the move's destination from those
 * same prefixes, purely on text and with no shared state.
 */
#include "PelloroCore/AppLocation.h"

#include <vector>

namespace pelloro::AppLocation {

namespace {

constexpr std::string_view systemApplications = "/Applications/";
constexpr std::string_view userApplications = "/Applications/"; // after the home path
constexpr std::string_view volumes = "/Volumes/";

} // namespace

bool inApplications(std::string_view path, std::string_view home) {
    if (path.starts_with(systemApplications))
        return true;
    // The home test runs first, so `substr` can't start past the end. With home "/home/ann",
    // "/home/anna/Applications/X.app" leaves "a/Applications/X.app" and fails.
    return path.starts_with(home) && path.substr(home.size()).starts_with(userApplications);
}

bool onDiskImage(std::string_view path) {
    return path.starts_with(volumes);
}

std::optional<std::string> volume(std::string_view path) {
    if (!path.starts_with(volumes))
        return std::nullopt;
    // Splitting drops empty pieces, so "/Volumes//Installer/X.app" names the same volume.
    std::vector<std::string_view> pieces;
    // Stops at two pieces: "/Volumes/Installer/X.app" gives "Volumes" and "Installer", and "X.app"
    // is never read.
    while (!path.empty() && pieces.size() < 2) {
        auto end = path.find('/');
        auto piece = path.substr(0, end);
        if (!piece.empty())
            pieces.push_back(piece);
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
    }
    // "/Volumes/" alone passes the prefix test but yields one piece, so it names no volume.
    if (pieces.size() < 2)
        return std::nullopt;
    std::string result = "/";
    result += pieces[0];
    result += '/';
    result += pieces[1];
    return result;
}

std::string destination(std::string_view appName, bool systemWritable, std::string_view home) {
    // The prefix brings its own leading slash: "/home/ann" becomes "/home/ann/Applications/".
    std::string result = systemWritable ? std::string{} : std::string{home};
    result += systemWritable ? systemApplications : userApplications;
    result += appName;
    return result;
}

} // namespace pelloro::AppLocation
