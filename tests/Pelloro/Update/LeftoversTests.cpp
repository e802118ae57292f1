// What an earlier run left behind goes at the next start, and only that: each case plants one item in
// an Applications folder, the temporary folder or beside a file written in one step, and says whether
// it must go.
#include "Pelloro/Update/Leftovers.h"
#include "Platform/AtomicFile.h"
#include "Support/TestSigning.h"

#include <functional>
#include <gtest/gtest.h>

using namespace pelloro;
using namespace pelloro::TestSigning;
namespace fs = std::filesystem;

namespace {

// Plants leftovers on the real disk, runs the removal and checks both what is gone and what the
// call says it removed. The table test takes one row at a time: the row's function makes the item
// and returns its path, Leftovers::remove runs once, and the row's flag decides the expected
// result. The other tests cover the age limit, the one-step write and folders that don't exist.
// Each test, and each row of the table, works under a temporary root of its own, so nothing
// carries over from one to the next.
struct Planted {
    const char* name;
    // Makes the item under the test's folders; answers its path.
    std::function<fs::path(const fs::path& apps, const fs::path& tmp, const fs::path& settings)> plant;
    // Sets two expectations: true means the path is gone and is the one entry in the returned
    // list, false means it stays and the list is empty.
    bool removed;
};

// Answers the folder and not the bundle inside it, because the folder as a whole is what has to go
// or stay. The default sample counts as the app's own copy; a row passes another identifier to
// make it foreign.
fs::path staged(const fs::path& apps, const std::string& folder, const SampleBundle& sample = {}) {
    fs::create_directories(apps / folder);
    writeSampleBundle(apps / folder, sample);
    return apps / folder;
}

// The rows that must go come first. Many of those that must stay differ from one of them in a
// single point, such as the name, the contents or being a link, so a failing row points at the
// check that broke.
const Planted cases[] = {
    {"an update's staging folder",
     [](auto& apps, auto&, auto&) { return staged(apps, ".Pelloro.app.update-Ab12Cd"); }, true},
    {"a move's staging folder",
     [](auto& apps, auto&, auto&) { return staged(apps, ".Pelloro.app.moving-x9Y8z7"); }, true},
    {"a staging folder with a copy only begun",
     [](auto& apps, auto&, auto&) {
         // Directories only, with no file that could carry an identifier: a copy broken off this
         // early still has to go.
         fs::create_directories(apps / ".Pelloro.app.update-Qw3rTy/Pelloro.app/Contents/MacOS");
         return apps / ".Pelloro.app.update-Qw3rTy";
     },
     true},
    {"an empty staging folder",
     [](auto& apps, auto&, auto&) {
         fs::create_directories(apps / ".Pelloro.app.update-EMPTY1");
         return apps / ".Pelloro.app.update-EMPTY1";
     },
     true},
    {"a swap the move did not finish",
     [](auto& apps, auto&, auto&) {
         // The bundle itself bears the swap name, with no staging folder around it, so it is built
         // elsewhere and renamed. The emptied "aside" folder stays behind and must not turn up in
         // the returned list.
         fs::create_directories(apps / "aside");
         writeSampleBundle(apps / "aside");
         fs::rename(apps / "aside/Pelloro.app", apps / ".Pelloro.app.swap");
         return apps / ".Pelloro.app.swap";
     },
     true},
    {"an update download",
     [](auto&, auto& tmp, auto&) {
         // The content is no real archive, so the row passes only if the names are enough to
         // recognise a download.
         writeFile(tmp / "pelloro-update-aB3dE5/Pelloro-update-Zz9Yy8.zip", "PK");
         return tmp / "pelloro-update-aB3dE5";
     },
     true},
    {"a settings temporary",
     [](auto&, auto&, auto& settings) {
         // The settings file itself is never written in this row; its temporary goes even when
         // there is no finished file beside it.
         writeFile(settings.parent_path() / ".defaults.json.k3J9pQ", "{");
         return settings.parent_path() / ".defaults.json.k3J9pQ";
     },
     true},

    {"another app's copy in a staging-like folder",
     [](auto& apps, auto&, auto&) {
         // The folder name is the one from the first row. Only the identifier inside differs, so
         // the name alone must not be enough to delete.
         return staged(apps, ".Pelloro.app.update-Ab12Cd", {.identifier = "org.example.other"});
     },
     false},
    {"a staging folder holding something else",
     [](auto& apps, auto&, auto&) {
         // One extra file keeps the whole folder, the app's own copy included.
         auto folder = staged(apps, ".Pelloro.app.update-Ab12Cd");
         writeFile(folder / "notes.txt", "mine");
         return folder;
     },
     false},
    {"a name without the random part",
     [](auto& apps, auto&, auto&) { return staged(apps, ".Pelloro.app.update-"); }, false},
    {"a name with a longer random part",
     [](auto& apps, auto&, auto&) { return staged(apps, ".Pelloro.app.update-Ab12Cd7"); }, false},
    {"the installed copy itself",
     [](auto& apps, auto&, auto&) {
         writeSampleBundle(apps);
         return apps / "Pelloro.app";
     },
     false},
    {"a link named like a staging folder",
     [](auto& apps, auto&, auto&) {
         // The link leads to a folder with a proper copy, so a check that followed it would find a
         // match.
         auto target = staged(apps, "real");
         fs::create_directory_symlink(target, apps / ".Pelloro.app.update-L1nkAb");
         return apps / ".Pelloro.app.update-L1nkAb";
     },
     false},
    {"a download folder holding another file",
     [](auto&, auto& tmp, auto&) {
         // The folder name matches the download row above; the file in it is what keeps it.
         writeFile(tmp / "pelloro-update-aB3dE5/report.pdf", "%PDF");
         return tmp / "pelloro-update-aB3dE5";
     },
     false},
    {"another program's temporary folder",
     [](auto&, auto& tmp, auto&) {
         writeFile(tmp / "pelloro-verify-aB3dE5/x", "");
         return tmp / "pelloro-verify-aB3dE5";
     },
     false},
    {"the settings file itself",
     [](auto&, auto&, auto& settings) {
         writeFile(settings, "{}");
         return settings;
     },
     false},
    {"another file's temporary",
     [](auto&, auto&, auto& settings) {
         // Same form as the settings temporary, but its base name is not that of a file passed to
         // the removal.
         writeFile(settings.parent_path() / ".other.json.k3J9pQ", "{");
         return settings.parent_path() / ".other.json.k3J9pQ";
     },
     false},
    {"a link named like a settings temporary",
     [](auto&, auto& tmp, auto& settings) {
         writeFile(tmp / "target", "keep");
         fs::create_symlink(tmp / "target", settings.parent_path() / ".defaults.json.L1nkAb");
         return settings.parent_path() / ".defaults.json.L1nkAb";
     },
     false},
};

TEST(Leftovers, OnlyWhatIsTheAppsOwnIsRemoved) {
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Made inside the loop, so an item an earlier row left in place can't show up in this
        // row's list.
        TempFolder root;
        const auto apps = root.path() / "Applications";
        const auto tmp = root.path() / "tmp";
        const auto settings = root.path() / "config/Pelloro/defaults.json";
        fs::create_directories(apps);
        fs::create_directories(tmp);
        fs::create_directories(settings.parent_path());
        const auto path = item.plant(apps, tmp, settings);

        // No time limit is passed, and items planted a moment ago must still go.
        const auto removed = Leftovers::remove({.applicationsFolders = {apps},
                                                .temporaryFolder = tmp,
                                                .files = {settings},
                                                .identifier = std::string(TestSigning::identifier)});

        // Looks at the link itself. A plain exists follows links, and would call a link missing
        // once its target is gone.
        EXPECT_EQ(!fs::exists(fs::symlink_status(path)), item.removed);
        // Compares the whole list, so a row also fails when something besides the planted item is
        // reported as removed.
        EXPECT_EQ(removed, item.removed ? std::vector<fs::path>{path} : std::vector<fs::path>{});
    }
}

// Another part of this run may be writing a file or staging a copy while the leftovers go.
TEST(Leftovers, WhatChangedSinceThisRunStartedStays) {
    TempFolder root;
    const auto apps = root.path() / "Applications";
    const auto settings = root.path() / "defaults.json";
    const auto staging = staged(apps, ".Pelloro.app.update-Ab12Cd");
    writeFile(root.path() / "pelloro-update-aB3dE5/Pelloro-update-Zz9Yy8.zip", "PK");
    writeFile(root.path() / ".defaults.json.k3J9pQ", "{");

    // Puts the start an hour before the planting, which makes all three items newer than the
    // limit. They have the forms that go in the table, so only their age can keep them.
    const auto started = std::chrono::system_clock::now() - std::chrono::hours(1);
    EXPECT_TRUE(Leftovers::remove({.applicationsFolders = {apps},
                                   .temporaryFolder = root.path(),
                                   .files = {settings},
                                   .identifier = std::string(TestSigning::identifier),
                                   .before = started})
                    .empty());
    EXPECT_TRUE(fs::exists(staging));
    EXPECT_TRUE(fs::exists(root.path() / ".defaults.json.k3J9pQ"));
    EXPECT_TRUE(fs::exists(root.path() / "pelloro-update-aB3dE5"));
}

TEST(Leftovers, AWriteInOneStepLeavesNoTemporaryToRemove) {
    TempFolder root;
    const auto file = root.path() / "queue.json";
    // The result converts to true on an error, so false is success here.
    ASSERT_FALSE(AtomicFile::replace(file, "[]"));
    // With the latest possible time as the limit no file is too new to count, so an empty list
    // means there was no temporary at all.
    EXPECT_TRUE(AtomicFile::removeLeftovers(file, std::chrono::system_clock::time_point::max()).empty());
    EXPECT_TRUE(fs::exists(file));
}

TEST(Leftovers, MissingFoldersAreNoFailure) {
    TempFolder root;
    // The folders and the settings file's parent are all missing; the answer is an empty list, not
    // an exception.
    EXPECT_TRUE(Leftovers::remove({.applicationsFolders = {root.path() / "none"},
                                   .temporaryFolder = root.path() / "none",
                                   .files = {root.path() / "none/defaults.json"},
                                   .identifier = "x"})
                    .empty());
}

} // namespace
