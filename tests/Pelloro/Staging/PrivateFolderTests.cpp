// The private folder a copy is staged in: only its user may enter it, its name can't be planted, and
// it goes with what it holds exactly when its last owner does.
#include "Pelloro/Staging/PrivateFolder.h"
#include "Support/TestSigning.h"

#include <gtest/gtest.h>

using namespace pelloro;
using Staging::PrivateFolder;
namespace fs = std::filesystem;

namespace {

class PrivateFolderTest : public ::testing::Test {
protected:
    PrivateFolder make() { return PrivateFolder::create(temp.path(), ".Pelloro.app.moving-"); }
    // A file inside, so that a removal that leaves content behind, or takes an empty folder only, shows.
    static fs::path filled(const fs::path& folder) {
        TestSigning::writeFile(folder / "Pelloro.app/Contents/Info.json", "{}");
        return folder;
    }

    TestSigning::TempFolder temp;
};

TEST_F(PrivateFolderTest, IsOnlyItsUsersAndNamedAfterItsPrefixWithSixRandomCharacters) {
    const auto a = make();
    const auto b = make();
    for (const auto& folder : {a.path(), b.path()}) {
        EXPECT_EQ(folder.parent_path(), temp.path());
        const auto name = folder.filename().string();
        EXPECT_TRUE(name.starts_with(".Pelloro.app.moving-")) << name;
        EXPECT_EQ(name.size(), std::string_view(".Pelloro.app.moving-").size() + 6) << name;
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << name;
    }
    EXPECT_NE(a.path(), b.path());
}

TEST_F(PrivateFolderTest, GoesWithItsContentsWhenItsOwnerDoesAndNotBefore) {
    fs::path path;
    {
        auto folder = make();
        path = filled(folder.path());
        auto moved = std::move(folder);
        EXPECT_TRUE(folder.path().empty());
        EXPECT_TRUE(fs::exists(path / "Pelloro.app/Contents/Info.json")) << "a moved-from folder removed it";
    }
    EXPECT_FALSE(fs::exists(path));

    // Assigned over, a folder's old contents go and the new ones stay.
    auto kept = make();
    auto replaced = make();
    const auto old = filled(replaced.path());
    const auto taken = filled(kept.path());
    replaced = std::move(kept);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(replaced.path(), taken);
    EXPECT_TRUE(fs::exists(taken / "Pelloro.app/Contents/Info.json"));

    // Released, it stays on disk, owned by nobody.
    fs::path released;
    {
        auto folder = make();
        released = folder.release();
        filled(released);
    }
    EXPECT_TRUE(fs::exists(released / "Pelloro.app/Contents/Info.json"));
}

TEST_F(PrivateFolderTest, RemovingNowAnswersNoErrorAndAgainDoesNothing) {
    auto folder = make();
    const auto path = filled(folder.path());
    EXPECT_FALSE(folder.remove());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(folder.path().empty());
    EXPECT_FALSE(folder.remove());
}

TEST_F(PrivateFolderTest, AParentThatIsMissingIsAnErrorNamingIt) {
    const auto parent = temp.path() / "missing";
    try {
        PrivateFolder::create(parent, ".Pelloro.app.update-");
        FAIL() << "made a folder in a missing parent";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find(parent.string()), std::string::npos) << e.what();
    }
}

} // namespace
