/*
 * Checks how BundlePlace sorts a bundle's path into Applications, Downloads, a disk image or
 * elsewhere. The fixture builds a temporary tree and hands its folders to the calls, so most cases
 * do not depend on the machine's own Applications. Links are added by the tests that need them,
 * because the answer has to follow where a path really leads. The tests at the end use no tree:
 * they look at fixed paths and texts.
 */
#include "Pelloro/Install/BundlePlace.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace pelloro;
namespace fs = std::filesystem;
using Place = BundlePlace::Place;

namespace {

// A throw-away tree standing in for the machine's folders:
//   root/Applications, root/home/Applications, root/home/Downloads and some neighbours.
class BundlePlaceTest : public testing::Test {
protected:
    // mkdtemp replaces the X's in the string itself, so it needs a writable buffer. If it fails,
    // the assertion leaves SetUp with `root` still empty.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bundleplace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The temporary folder may itself be reached through a link. Resolving it first keeps the
        // paths built from `root` free of links the tests did not make.
        root = fs::canonical(pattern);
        home = root / "home";
        folders = {.systemApplications = root / "Applications",
                   .userApplications = home / "Applications",
                   .downloads = home / "Downloads"};
        // create_directories also makes the parents, so both Applications folders and Downloads
        // come into being through the bundles listed here.
        for (const auto& folder :
             {root / "Applications/Pelloro.app", root / "Applications/Utilities/Pelloro.app",
              root / "Applications2/Pelloro.app", root / "ApplicationsOld/Pelloro.app",
              home / "Applications/Pelloro.app", home / "Downloads/Pelloro.app", home / "Desktop",
              root / "elsewhere/Pelloro.app", root / "Volumes/Installer/Pelloro.app"})
            fs::create_directories(folder);
    }

    // An empty `root` means SetUp made no folder, so there is nothing to remove. The error code
    // keeps a failed removal from throwing, and remove_all deletes links without following them.
    void TearDown() override {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path home;
    BundlePlace::Folders folders;
};

TEST_F(BundlePlaceTest, InApplications) {
    fs::create_directory_symlink(root / "Applications/Pelloro.app", home / "Desktop/Linked.app");
    fs::create_directory_symlink(root / "elsewhere/Pelloro.app", root / "Applications/Escaping.app");
    fs::create_directory_symlink(root / "Applications", home / "Desktop/apps");
    struct Case {
        fs::path bundle;
        bool expected;
    };
    for (const auto& [bundle, expected] : {
             Case{root / "Applications/Pelloro.app", true},
             Case{root / "Applications/Pelloro.app/", true},
             Case{root / "Applications/Utilities/Pelloro.app", true},
             Case{home / "Applications/Pelloro.app", true},
             // Started through a link that leads into Applications.
             Case{home / "Desktop/Linked.app", true},
             Case{home / "Desktop/apps/Pelloro.app", true},
             // A link inside Applications that leads elsewhere.
             Case{root / "Applications/Escaping.app", false},
             // Neighbours whose names merely begin the same way.
             Case{root / "Applications2/Pelloro.app", false},
             Case{root / "ApplicationsOld/Pelloro.app", false},
             // The folders themselves.
             Case{root / "Applications", false},
             Case{root / "Applications/", false},
             Case{home / "Applications", false},
             // ".." is resolved before the comparison, not after.
             Case{root / "Applications/../elsewhere/Pelloro.app", false},
             Case{root / "elsewhere/../Applications/Pelloro.app", true},
             // A copy that does not exist (yet) is placed by its path.
             Case{root / "Applications/Missing.app", true},
             Case{root / "elsewhere/Missing.app", false},
             Case{home / "Downloads/Pelloro.app", false},
             Case{fs::path(), false},
         })
        EXPECT_EQ(BundlePlace::inApplications(bundle, folders), expected) << bundle;
}

// The Applications folder has to be resolved as well as the bundle. Here it leads to data/apps, so
// a bundle counts under either name, while data/Pelloro.app lies one level above the real folder
// and does not.
TEST_F(BundlePlaceTest, ApplicationsFolderThatIsALink) {
    fs::create_directories(root / "data/apps/Pelloro.app");
    fs::remove_all(root / "Applications");
    fs::create_directory_symlink(root / "data/apps", root / "Applications");
    EXPECT_TRUE(BundlePlace::inApplications(root / "Applications/Pelloro.app", folders));
    EXPECT_TRUE(BundlePlace::inApplications(root / "data/apps/Pelloro.app", folders));
    EXPECT_FALSE(BundlePlace::inApplications(root / "data/Pelloro.app", folders));
}

// The two links point at each other, so resolving them never reaches a folder. The path begins
// with Applications as written, yet the answer is false and "elsewhere", with no exception thrown.
TEST_F(BundlePlaceTest, UnresolvablePathIsNotInApplications) {
    fs::create_symlink(root / "Applications/loop-b", root / "Applications/loop-a");
    fs::create_symlink(root / "Applications/loop-a", root / "Applications/loop-b");
    EXPECT_FALSE(BundlePlace::inApplications(root / "Applications/loop-a/Pelloro.app", folders));
    EXPECT_EQ(BundlePlace::place(root / "Applications/loop-a/Pelloro.app", folders), Place::elsewhere);
}

// An unset folder must not act as an empty prefix, which would match any path. Both bundles exist
// and would be recognised with the fixture's folders.
TEST_F(BundlePlaceTest, UnsetFoldersMatchNothing) {
    BundlePlace::Folders none{.systemApplications = {}, .userApplications = {}, .downloads = {}};
    EXPECT_FALSE(BundlePlace::inApplications(root / "Applications/Pelloro.app", none));
    EXPECT_EQ(BundlePlace::place(home / "Downloads/Pelloro.app", none), Place::elsewhere);
}

// The link on the desktop is placed by its destination, so it counts as Downloads although Desktop
// itself is elsewhere.
TEST_F(BundlePlaceTest, Place) {
    fs::create_directory_symlink(home / "Downloads/Pelloro.app", home / "Desktop/FromDownloads.app");
    struct Case {
        fs::path bundle;
        Place expected;
    };
    for (const auto& [bundle, expected] : {
             Case{root / "Applications/Pelloro.app", Place::applications},
             Case{home / "Applications/Pelloro.app", Place::applications},
             Case{home / "Downloads/Pelloro.app", Place::downloads},
             Case{home / "Desktop/FromDownloads.app", Place::downloads},
             Case{root / "elsewhere/Pelloro.app", Place::elsewhere},
             Case{root / "Applications2/Pelloro.app", Place::elsewhere},
             // Only the machine's own /Volumes is a mounted volume; this one lies under the temp folder.
             Case{root / "Volumes/Installer/Pelloro.app", Place::elsewhere},
         })
        EXPECT_EQ(BundlePlace::place(bundle, folders), expected) << bundle;
}

// These use TEST with a suite name of their own, since GoogleTest does not let TEST and TEST_F
// share one suite.
TEST(BundlePlace, VolumesAreDiskImages) {
    // Nothing needs to exist under /Volumes: an unresolvable tail is kept as written.
    BundlePlace::Folders folders = BundlePlace::Folders::forHome("/home/ann");
    EXPECT_EQ(BundlePlace::place("/Volumes/Installer/Pelloro.app", folders), Place::diskImage);
}

// forHome builds the two Applications paths from the home given but leaves Downloads unset. With
// these folders alone no bundle is placed in Downloads until the caller fills that in.
TEST(BundlePlace, FoldersForHome) {
    auto folders = BundlePlace::Folders::forHome("/home/ann");
    EXPECT_EQ(folders.systemApplications, fs::path("/Applications"));
    EXPECT_EQ(folders.userApplications, fs::path("/home/ann/Applications"));
    EXPECT_FALSE(folders.downloads);
}

// The texts are fixed word for word. "disk image" is two words, so it cannot be derived from the
// enumerator's name as the other three could.
TEST(BundlePlace, Texts) {
    EXPECT_EQ(BundlePlace::text(Place::applications), "applications");
    EXPECT_EQ(BundlePlace::text(Place::diskImage), "disk image");
    EXPECT_EQ(BundlePlace::text(Place::downloads), "downloads");
    EXPECT_EQ(BundlePlace::text(Place::elsewhere), "elsewhere");
}

} // namespace
