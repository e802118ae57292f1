// The copy that runs installed on the desktop: its entry, its pelloro-mac: handler line and its icon,
// kept current, and the command-line install and uninstall of scripts/install.
#include "Pelloro/Install/AppIcon.h"
#include "Pelloro/Install/DesktopInstall.h"
#include "Pelloro/Install/InstallCommand.h"
#include "Pelloro/Install/SchemeHandlerEntry.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

// Keeps a bundle, a data folder and an autostart file under one temporary root. Of the bundle only
// the icon is created; the executable is just a path that ends up in the entries.
class DesktopInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. An id can come
        // round again, so SetUp clears the folder before filling it.
        root = fs::temp_directory_path() / ("pelloro-desktop-install-" + std::to_string(::getpid()));
        resources = root / "Pelloro.app/Contents/Resources";
        executable = root / "Pelloro.app/Contents/MacOS/Pelloro";
        data = root / "data";
        autostart = root / "config/autostart/com.pelloro.mac.desktop";
        fs::remove_all(root);
        fs::create_directories(resources / "icons");
        std::ofstream(resources / "icons/com.pelloro.mac.svg") << "<svg/>";
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A missing file reads as an empty string, so the comparison fails instead of the read
    // throwing.
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs a command line with all its paths inside the test's root, away from the real home
    // folder. The result is empty when the command line is not an install command, otherwise its
    // exit status.
    std::optional<int> command(std::vector<std::string> arguments, std::string* said = nullptr) {
        std::ostringstream out;
        auto status = InstallCommand::run(
            arguments,
            {.executable = executable, .resources = resources, .dataHome = data, .autostartFile = autostart},
            out);
        if (said)
            *said = out.str();
        return status;
    }
    // Lists files by path relative to the folder, sorted because directory iteration has no fixed
    // order. A missing folder gives an empty list.
    std::vector<std::string> filesUnder(const fs::path& folder) {
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (entry.is_regular_file())
                    names.push_back(fs::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    fs::path resources;
    fs::path executable;
    fs::path data;
    fs::path autostart;
};

TEST_F(DesktopInstallTest, TheEntryNamesTheAppsOwnIconWhichIsInstalledInHicolor) {
    ASSERT_TRUE(DesktopInstall::keepCurrent(data, executable, resources));
    EXPECT_NE(read(SchemeHandlerEntry::path(data)).find("\nIcon=com.pelloro.mac\n"), std::string::npos);
    EXPECT_EQ(AppIcon::path(data), data / "icons/hicolor/scalable/apps/com.pelloro.mac.svg");
    EXPECT_EQ(read(AppIcon::path(data)), "<svg/>");

    // A new version's icon replaces the old one at its next start.
    std::ofstream(resources / "icons/com.pelloro.mac.svg") << "<svg version='2'/>";
    // Neither the paths nor the file names have changed, so only the icon's content can tell that
    // it is out of date.
    ASSERT_TRUE(DesktopInstall::keepCurrent(data, executable, resources));
    EXPECT_EQ(read(AppIcon::path(data)), "<svg version='2'/>");
}

TEST_F(DesktopInstallTest, AMissingIconFailsButStillWritesTheHandler) {
    fs::remove(resources / "icons/com.pelloro.mac.svg");
    // The false result stands for the icon alone, so callers must not take it to mean that nothing
    // was written.
    EXPECT_FALSE(DesktopInstall::keepCurrent(data, executable, resources));
    EXPECT_TRUE(fs::exists(SchemeHandlerEntry::path(data)));
}

TEST_F(DesktopInstallTest, InstallAndUninstallCommandsCanEachRunTwice) {
    std::string said;
    EXPECT_EQ(command({"Pelloro", "--install"}, &said), 0);
    EXPECT_NE(said.find(executable.string()), std::string::npos) << said;
    const auto installed = filesUnder(data);
    EXPECT_EQ(installed,
              (std::vector<std::string>{"applications/com.pelloro.mac.desktop", "applications/mimeinfo.cache",
                                        "icons/hicolor/scalable/apps/com.pelloro.mac.svg"}));
    EXPECT_EQ(command({"Pelloro", "--install"}), 0);
    EXPECT_EQ(filesUnder(data), installed);

    // Written by hand so that the uninstall has an autostart entry to remove.
    fs::create_directories(autostart.parent_path());
    std::ofstream(autostart) << "[Desktop Entry]\n";
    // Another handler of another type in the same cache stays.
    {
        std::ofstream cache(data / "applications/mimeinfo.cache", std::ios::app);
        cache << "text/plain=vim.desktop;\n";
    }
    EXPECT_EQ(command({"Pelloro", "--uninstall"}), 0);
    // The cache file survives because it still holds another app's line; only the app's own line
    // is taken out of it.
    EXPECT_EQ(filesUnder(data), std::vector<std::string>{"applications/mimeinfo.cache"});
    EXPECT_EQ(read(data / "applications/mimeinfo.cache"), "[MIME Cache]\ntext/plain=vim.desktop;\n");
    EXPECT_FALSE(fs::exists(autostart));
    // Nothing is left to remove, and that still counts as success.
    EXPECT_EQ(command({"Pelloro", "--uninstall"}), 0);
}

TEST_F(DesktopInstallTest, OtherCommandLinesAreLeftToTheApp) {
    // "--installed" checks that the option is matched as a whole word, and "install" that the
    // dashes are required.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"Pelloro"}, {"Pelloro", "--show"}, {"Pelloro", "--installed"}, {"Pelloro", "install"}})
        EXPECT_EQ(command(arguments), std::nullopt) << arguments.back();
    // SetUp does not create the data folder, so its absence shows that nothing was written.
    EXPECT_FALSE(fs::exists(data));
}

} // namespace
} // namespace pelloro
