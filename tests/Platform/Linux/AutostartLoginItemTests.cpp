/*
 * Runs AutostartLoginItem on an autostart entry in a temporary folder: registering writes the
 * desktop file, unregistering deletes it, and the status is worked out from what is on disk. The
 * service holds the exact text it would write, and the tests compare the file with that text.
 * Failures are provoked by putting a file or folder in the way, then checking that what was there
 * survives and no temporary file stays behind.
 */
#include "Platform/Linux/AutostartLoginItem.h"
#include "Support/TestSigning.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace pelloro;
namespace fs = std::filesystem;
using Status = LoginItemService::Status;

namespace {

// The complete file, final newline included, so the rows below can append a key as a further line.
const std::string ours = "[Desktop Entry]\nType=Application\nName=Pelloro\n"
                         "Exec=/home/u/Applications/Pelloro.app/Contents/MacOS/Pelloro --login\n";

// A file that can't be opened reads as an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AutostartLoginItemTest : public ::testing::Test {
protected:
    // Nothing but the entry itself may be left in the folder.
    std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TestSigning::TempFolder temp;
    // The config/autostart folders don't exist yet, so registerItem has to make them.
    fs::path file = temp.path() / "config/autostart/com.pelloro.mac.desktop";
    AutostartLoginItem service{file, ours};
};

TEST_F(AutostartLoginItemTest, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.registerItem();
    EXPECT_EQ(readText(file), ours);
    EXPECT_EQ(service.status(), Status::enabled);
    // Mode 0644: readable by everyone, writable by the owner alone.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(folderContents(), std::vector<std::string>{"com.pelloro.mac.desktop"});

    service.unregisterItem();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(service.status(), Status::notRegistered);
    // Removing an entry that is already gone is not an error.
    EXPECT_NO_THROW(service.unregisterItem());
}

// A switch-off key wins over the text comparison and gives notRegistered. Explicitly switched on
// is still otherCopy, because the added line makes the text differ from ours.
TEST_F(AutostartLoginItemTest, EntriesThatAreNotExactlyOursAreTold) {
    struct Row {
        const char* what;
        std::string text;
        Status status;
    } rows[] = {
        {"another copy",
         "[Desktop Entry]\nType=Application\nExec=/opt/Pelloro.app/Contents/MacOS/Pelloro --login\n",
         Status::otherCopy},
        {"not an entry at all", "\x01garbage", Status::otherCopy},
        {"switched off with Hidden", ours + "Hidden=true\n", Status::notRegistered},
        {"switched off for GNOME", ours + "X-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"explicitly on for GNOME", ours + "X-GNOME-Autostart-enabled=true\n", Status::otherCopy},
    };
    for (const auto& row : rows) {
        TestSigning::writeFile(file, row.text);
        EXPECT_EQ(service.status(), row.status) << row.what;
    }
    // Registering points the entry at this copy.
    service.registerItem();
    EXPECT_EQ(readText(file), ours);
}

TEST_F(AutostartLoginItemTest, AFailedWriteLeavesTheRecordAsItWas) {
    // The autostart folder can't be made: a file stands where it would be.
    TestSigning::writeFile(file.parent_path(), "in the way");
    EXPECT_THROW(service.registerItem(), std::system_error);
    EXPECT_EQ(readText(file.parent_path()), "in the way");
    // Unlike an absent entry, a path that runs through a plain file is an error for unregisterItem
    // too.
    EXPECT_THROW(service.unregisterItem(), std::system_error);
}

TEST_F(AutostartLoginItemTest, AFailedReplaceKeepsTheOldEntryAndNoTemporaryFile) {
    // Something the rename can't replace: a folder in the entry's place.
    fs::create_directories(file / "inside");
    EXPECT_THROW(service.registerItem(), std::system_error);
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    // The one name left is the blocking folder itself, so nothing half-written remains beside it.
    EXPECT_EQ(folderContents(), std::vector<std::string>{"com.pelloro.mac.desktop"});
    // A folder in the entry's place is neither absent nor another copy's text, so it has a status
    // of its own.
    EXPECT_EQ(service.status(), Status::notFound);
}

TEST_F(AutostartLoginItemTest, ACopyWhosePathCannotBeWrittenNeverRegisters) {
    // nullopt stands for a copy with no entry text to write, so registering throws before anything
    // reaches the disk.
    AutostartLoginItem unwritable(file, std::nullopt);
    EXPECT_THROW(unwritable.registerItem(), std::runtime_error);
    EXPECT_FALSE(fs::exists(file));
    // And any entry there is some other copy's.
    TestSigning::writeFile(file, ours);
    // Even text equal to ours counts as another's, as this service has nothing to compare it with.
    EXPECT_EQ(unwritable.status(), Status::otherCopy);
}

} // namespace
