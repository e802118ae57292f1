/*
 * Settles how a path is read as text: whether an app lies in an Applications folder, which mounted
 * volume it is on, and where a move puts it. The tests pass in strings and make no files, so
 * spelling, case and slashes decide the results. The last test joins two of the questions, since a
 * chosen destination must itself count as inside Applications.
 */
#include "PelloroCore/AppLocation.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

constexpr const char* home = "/home/ann";

TEST(AppLocation, FindsTheApplicationsFolders) {
    // The home is joined as it stands. One that ends in a slash gives a double slash before
    // "Applications", so only a path with the same double slash matches. An empty home still
    // leaves the system-wide folder.
    const struct {
        const char* path;
        const char* home;
        bool inside;
    } table[] = {
        {"/Applications/Pelloro.app", home, true},
        {"/Applications/Tools/Pelloro.app", home, true},
        {"/home/ann/Applications/Pelloro.app", home, true},
        {"/Applications", home, false},
        {"/Applications/", home, true}, // a plain prefix test: the slash is all it asks for
        {"/home/ann/Applications", home, false},
        {"/ApplicationsOld/Pelloro.app", home, false},
        {"/applications/Pelloro.app", home, false},
        {"/home/ann/applications/Pelloro.app", home, false},
        {"/home/annie/Applications/Pelloro.app", home, false},
        {"/home/bob/Applications/Pelloro.app", home, false},
        {"/home/ann/Downloads/Pelloro.app", home, false},
        {"/home/ann/Applications/Pelloro.app", "/home/ann/", false},
        {"/home/ann//Applications/Pelloro.app", "/home/ann/", true},
        {"/opt/Applications/Pelloro.app", home, false},
        {"//Applications/Pelloro.app", home, false},
        {"/Applications/../tmp/Pelloro.app", home, true}, // nothing is normalised
        {"", home, false},
        {"/Applications/Pelloro.app", "", true},
    };
    for (const auto& row : table)
        EXPECT_EQ(AppLocation::inApplications(row.path, row.home), row.inside)
            << row.path << " home " << row.home;
}

TEST(AppLocation, FindsTheVolumeOfAPath) {
    // The two answers can differ: "/Volumes/" is under the mount folder but names no volume, so it
    // gives true and nullopt. Repeated slashes before the name are dropped, and what follows the
    // name is cut off.
    const struct {
        const char* path;
        bool onVolume;
        std::optional<std::string> volume;
    } table[] = {
        {"/Volumes/Installer/Pelloro.app", true, "/Volumes/Installer"},
        {"/Volumes//Installer/Pelloro.app", true, "/Volumes/Installer"},
        {"/Volumes/Installer", true, "/Volumes/Installer"},
        {"/Volumes/Pelloro 1.2/Pelloro.app/Contents", true, "/Volumes/Pelloro 1.2"},
        {"/Volumes/", true, std::nullopt},
        {"/Volumes///", true, std::nullopt},
        {"/Volumes", false, std::nullopt},
        {"/volumes/Installer/Pelloro.app", false, std::nullopt},
        {"/VolumesX/Installer/Pelloro.app", false, std::nullopt},
        {"/media/ann/Installer/Pelloro.app", false, std::nullopt},
        {"/home/ann/Volumes/Installer/Pelloro.app", false, std::nullopt},
        {"/home/ann/Pelloro.app", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& row : table) {
        EXPECT_EQ(AppLocation::onDiskImage(row.path), row.onVolume) << row.path;
        EXPECT_EQ(AppLocation::volume(row.path), row.volume) << row.path;
    }
}

TEST(AppLocation, ChoosesTheDestinationOfAMove) {
    EXPECT_EQ(AppLocation::destination("Pelloro.app", true, home), "/Applications/Pelloro.app");
    // When the flag is true the home plays no part; when it is false the folder is built under the
    // home.
    EXPECT_EQ(AppLocation::destination("Pelloro.app", true, "/elsewhere"), "/Applications/Pelloro.app");
    EXPECT_EQ(AppLocation::destination("Pelloro.app", false, home), "/home/ann/Applications/Pelloro.app");
    EXPECT_EQ(AppLocation::destination("Pelloro Beta.app", false, "/root"),
              "/root/Applications/Pelloro Beta.app");
    // A move's destination counts as inside Applications, or the moved copy would offer to move again.
    for (bool writable : {true, false})
        EXPECT_TRUE(
            AppLocation::inApplications(AppLocation::destination("Pelloro.app", writable, home), home));
}

} // namespace
