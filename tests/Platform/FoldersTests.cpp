/*
 * Exercises how Folders makes private directories, picks a folder when there is no home, and works
 * out the per-user base directories. The tests that touch the disk work below a fresh mkdtemp
 * folder and read modes back from the filesystem. The umask belongs to the whole process and the
 * first test changes it, so the fixture records it when constructed and puts it back on teardown.
 * The base directory test needs no fixture and feeds a table of values straight to userFolder.
 */
#include "Platform/Folders.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelloro-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        ::umask(oldUmask);
        fs::remove_all(root);
    }

    // lstat reports a link itself rather than its target, and the 07777 mask keeps the setuid,
    // setgid and sticky bits, so a stray one fails the comparison with 0700.
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    fs::path root;
    // The umask can only be read by setting it, so this one call both records the old value and
    // puts 022 in force for the test.
    mode_t oldUmask = ::umask(022);
};

TEST_F(FoldersTest, EveryFolderMadeIsPrivateWhateverTheUmask) {
    // With 0277 a plain mkdir asking for 0700 would give 0500, a folder its owner can't add "b"
    // to, so the mode has to hold apart from the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // to_string prints decimal, so 022 gives "umask18" and 0277 gives "umask191"; the rounds
        // never share a folder.
        const auto top = root / ("umask" + std::to_string(mask));
        Folders::createPrivate(top / "a" / "b");
        for (const auto& folder : {top, top / "a", top / "a" / "b"})
            EXPECT_EQ(mode(folder), 0700u) << folder;
    }
    // A folder that is there keeps its mode.
    ::umask(022);
    fs::create_directory(root / "shared");
    fs::permissions(root / "shared", fs::perms(0755));
    Folders::createPrivate(root / "shared" / "mine");
    EXPECT_EQ(mode(root / "shared"), 0755u);
    EXPECT_EQ(mode(root / "shared" / "mine"), 0700u);

    std::ofstream(root / "file") << "x";
    EXPECT_THROW(Folders::createPrivate(root / "file" / "below"), std::system_error);
}

// The known name in the shared temporary folder is used only when it is this user's private folder;
// anything planted there under that name is passed over for a fresh folder nobody could predict.
TEST_F(FoldersTest, TheHomelessFolderIsNeverOnePlantedByAnotherAccount) {
    const auto known = root / ("pelloro-" + std::to_string(::getuid()));

    const auto made = Folders::homeless(root);
    EXPECT_EQ(made, known);
    EXPECT_EQ(mode(made), 0700u);
    EXPECT_EQ(Folders::homeless(root), known) << "ours stays in use";

    struct Plant {
        const char* name;
        std::function<void()> plant;
    };
    std::vector<Plant> plants = {
        {"open to others",
         [&] {
             fs::create_directory(known);
             fs::permissions(known, fs::perms(0777));
         }},
        {"a link to a folder",
         [&] {
             // The link's target is this user's own 0700 folder, so a check that followed the link
             // would accept it.
             fs::create_directory(root / "elsewhere");
             fs::permissions(root / "elsewhere", fs::perms(0700));
             fs::create_directory_symlink(root / "elsewhere", known);
         }},
        {"a file", [&] { std::ofstream(known) << "x"; }},
    };
    // Only root can give a folder away; its mode is 0700, so ownership alone tells it apart.
    if (::getuid() == 0)
        plants.push_back({"another account's", [&] {
                              fs::create_directory(known);
                              fs::permissions(known, fs::perms(0700));
                              ASSERT_EQ(::chown(known.c_str(), 65534, 65534), 0);
                          }});
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.name);
        // remove_all deletes a link without following it, so the link's target needs its own
        // removal.
        fs::remove_all(known);
        fs::remove_all(root / "elsewhere");
        plant.plant();
        const auto chosen = Folders::homeless(root);
        EXPECT_NE(chosen, known);
        EXPECT_EQ(chosen.parent_path(), root);
        EXPECT_TRUE(Folders::isPrivate(chosen));
        fs::remove_all(chosen);
    }
}

TEST(Folders, UserFoldersFollowTheBaseDirectoryRules) {
    using Base = Folders::Base;
    struct Row {
        Base base;
        const char* variable;
        std::optional<fs::path> home;
        std::optional<fs::path> folder;
    };
    // An absolute variable wins even without a home; an unset, empty or relative one falls back to
    // the home, and a relative home counts as none.
    const Row rows[] = {
        {Base::config, "/x/config", "/home/a", "/x/config"},
        {Base::config, nullptr, "/home/a", "/home/a/.config"},
        {Base::data, "", "/home/a", "/home/a/.local/share"},
        {Base::state, "relative/state", "/home/a", "/home/a/.local/state"},
        {Base::state, "/x/state", std::nullopt, "/x/state"},
        {Base::data, nullptr, std::nullopt, std::nullopt},
        {Base::config, nullptr, fs::path("relative"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.variable ? row.variable : "(unset)") + " " +
                     (row.home ? row.home->string() : "(none)"));
        EXPECT_EQ(Folders::userFolder(row.base, row.variable, row.home), row.folder);
    }
}

} // namespace
} // namespace pelloro
