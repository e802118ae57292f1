/*
 * Runs BundleCopy against real folders: copying a bundle, exchanging two, renaming without
 * replacing, and reading a bundle's identifier. Each test starts from a fresh sample bundle in its
 * own temporary folder and changes it to suit the case. Refusals are expected as exceptions,
 * except for the identifier, where an unusable bundle gives nullopt.
 */
#include "Pelloro/Install/BundleCopy.h"
#include "Support/TestSigning.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace pelloro;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Members are initialised in the order declared, so `temp` must come before the paths built from
// it. The constructor makes just the parent of `target`; the target itself does not exist until a
// test copies to it.
class BundleCopyTest : public ::testing::Test {
protected:
    TestSigning::TempFolder temp;
    fs::path app = TestSigning::writeSampleBundle(temp.path() / "from");
    fs::path target = temp.path() / "to/Pelloro.app";

    BundleCopyTest() { fs::create_directories(target.parent_path()); }
};

// The helper is given mode 04750 and must arrive as 0750: the permissions survive and the
// set-user-id bit does not.
TEST_F(BundleCopyTest, KeepsModesAndLinksButNotSetIdBits) {
    const fs::path tool = app / "Contents/MacOS/helper";
    TestSigning::writeFile(tool, "#!/bin/sh\n");
    fs::permissions(tool,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::set_uid,
                    fs::perm_options::replace);
    // A folder without write permission (0500) shows that modes are applied late enough: an
    // ordinary user could not fill a folder that already had this mode.
    fs::permissions(app / "Contents/Resources/icons", fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);

    BundleCopy::copyTree(app, target);
    EXPECT_EQ(fs::status(target / "Contents/MacOS/helper").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(fs::status(target / "Contents/Resources/icons").permissions(),
              fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(fs::is_symlink(target / "Contents/Resources/Current"));
    EXPECT_EQ(fs::read_symlink(target / "Contents/Resources/Current"), "icons");
    EXPECT_EQ(readText(target / "Contents/Info.json"), readText(app / "Contents/Info.json"));
    // Write permission is given back on both sides, since deleting what a folder holds needs it
    // and the temporary folder has to be cleared.
    fs::permissions(target / "Contents/Resources/icons", fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(app / "Contents/Resources/icons", fs::perms::owner_all, fs::perm_options::replace);
}

// Links are resolved from Contents/Resources, where three steps up already leave the bundle. The
// last case goes to Contents, back into Resources, then up through Contents and the bundle to its
// parent.
TEST_F(BundleCopyTest, RefusesLinksThatLeaveTheBundle) {
    for (const auto* link : {"../../../etc", "/etc/passwd", "../Resources/../../.."}) {
        const fs::path at = app / "Contents/Resources/escape";
        fs::remove(at);
        fs::create_symlink(link, at);
        // A refused copy may have left something behind, so each round starts without a target.
        fs::remove_all(target);
        EXPECT_THROW(BundleCopy::copyTree(app, target), std::runtime_error) << link;
    }
    // A link that wanders but stays inside is fine.
    fs::remove(app / "Contents/Resources/escape");
    // This goes through Contents/MacOS and back to Contents, ending at Contents/Resources/icons.
    fs::create_symlink("../MacOS/../Resources/icons", app / "Contents/Resources/escape");
    fs::remove_all(target);
    EXPECT_NO_THROW(BundleCopy::copyTree(app, target));
}

// The sample's own version is 1.4, so finding 2.0 at `app` and 1.4 at `other` proves that both
// sides moved. An exchange needs both folders to exist, while renameNoReplace fails because its
// destination does.
TEST_F(BundleCopyTest, ExchangeSwapsTwoFolders) {
    const fs::path other = TestSigning::writeSampleBundle(temp.path() / "other", {.version = "2.0"});
    BundleCopy::exchange(app, other);
    EXPECT_NE(readText(app / "Contents/Info.json").find("2.0"), std::string::npos);
    EXPECT_NE(readText(other / "Contents/Info.json").find("1.4"), std::string::npos);
    EXPECT_THROW(BundleCopy::exchange(app, temp.path() / "missing"), std::system_error);
    EXPECT_THROW(BundleCopy::renameNoReplace(app, other), std::system_error);
}

// A link is refused even though it leads to a valid bundle. An identifier that is a number and a
// folder that does not exist also give nullopt, not an exception.
TEST_F(BundleCopyTest, IdentifierOnlyOfABundleFolder) {
    EXPECT_EQ(BundleCopy::identifier(app), std::string(TestSigning::identifier));
    fs::create_directory_symlink(app, temp.path() / "link.app");
    EXPECT_EQ(BundleCopy::identifier(temp.path() / "link.app"), std::nullopt);
    TestSigning::writeFile(temp.path() / "broken.app/Contents/Info.json", "{\"identifier\": 5}");
    EXPECT_EQ(BundleCopy::identifier(temp.path() / "broken.app"), std::nullopt);
    EXPECT_EQ(BundleCopy::identifier(temp.path() / "none.app"), std::nullopt);
}

} // namespace
