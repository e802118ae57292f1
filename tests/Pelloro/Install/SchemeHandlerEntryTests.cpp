// The desktop entry that hands pelloro-mac: addresses to the app: its text, how it is kept current, and
// that GIO reads it back into the command the app needs.
#include "Pelloro/Install/SchemeHandlerEntry.h"
#include "Platform/Linux/Ownership.h"
#include "Support/MainLoop.h"

#include <fstream>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

// SetUp empties and recreates the folder before each test, so an entry left by an earlier test
// cannot pass for a fresh one.
class SchemeHandler : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("pelloro-scheme-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path folder;
};

TEST_F(SchemeHandler, TheEntryNamesTheExecutableTheAddressAndTheScheme) {
    const auto text = SchemeHandlerEntry::entry("/home/ann/Applications/Pelloro.app/Contents/MacOS/Pelloro");
    ASSERT_TRUE(text);
    // The newlines on both sides make the match a whole line, so the path is known to stand
    // unquoted, with %u, the field the desktop replaces with the address, right after it.
    EXPECT_NE(text->find("\nExec=/home/ann/Applications/Pelloro.app/Contents/MacOS/Pelloro %u\n"),
              std::string::npos);
    EXPECT_NE(text->find("\nMimeType=x-scheme-handler/pelloro-mac;\n"), std::string::npos);
    EXPECT_EQ(SchemeHandlerEntry::path("/home/ann/.local/share"),
              fs::path("/home/ann/.local/share/applications/com.pelloro.mac.desktop"));
    // A path the format cannot carry gives no entry rather than one that starts something else.
    EXPECT_FALSE(SchemeHandlerEntry::entry("/opt/Pel\x01loro"));
}

TEST_F(SchemeHandler, TheEntryText) {
    // The space in "My Apps" makes the path quoted in Exec, which is split into arguments, while
    // TryExec holds a single path and stays unquoted.
    EXPECT_EQ(SchemeHandlerEntry::entry("/home/ann/My Apps/Pelloro.app/Contents/MacOS/Pelloro"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.5\n"
              "Name=Pelloro\n"
              "GenericName=Mail\n"
              "Comment=Your business inbox over any app, one shortcut away\n"
              "Icon=com.pelloro.mac\n"
              "TryExec=/home/ann/My Apps/Pelloro.app/Contents/MacOS/Pelloro\n"
              "Exec=\"/home/ann/My Apps/Pelloro.app/Contents/MacOS/Pelloro\" %u\n"
              "MimeType=x-scheme-handler/pelloro-mac;\n"
              "Terminal=false\n"
              "Categories=Network;Email;\n"
              "StartupNotify=false\n"
              "SingleMainWindow=true\n"
              "X-GNOME-UsesNotifications=true\n");
}

TEST_F(SchemeHandler, ItIsWrittenOnceAndRewrittenWhenTheAppMoves) {
    const auto file = SchemeHandlerEntry::path(folder);
    ASSERT_TRUE(SchemeHandlerEntry::keepCurrent(folder, "/opt/Pelloro.app/Contents/MacOS/Pelloro"));
    EXPECT_EQ(read(file), *SchemeHandlerEntry::entry("/opt/Pelloro.app/Contents/MacOS/Pelloro"));
    // The inode number is compared because reading the text again could not tell an untouched file
    // from one replaced with equal text.
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    ASSERT_TRUE(SchemeHandlerEntry::keepCurrent(folder, "/opt/Pelloro.app/Contents/MacOS/Pelloro"));
    struct stat second {};
    ASSERT_EQ(::stat(file.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "a current entry is left alone";

    ASSERT_TRUE(
        SchemeHandlerEntry::keepCurrent(folder, "/home/ann/Applications/Pelloro.app/Contents/MacOS/Pelloro"));
    EXPECT_NE(read(file).find("Exec=/home/ann/Applications/"), std::string::npos);
}

// GIO reads the entry as the desktop does: the address reaches the program as one argument, whatever
// the program's path holds.
TEST_F(SchemeHandler, TheDesktopStartsTheAppWithTheAddress) {
    // The space, quotes and percent sign each mean something in an Exec line: a space splits, a
    // quote groups and % starts a field code. Each has to be escaped for GIO to arrive at the real
    // path.
    const auto program = folder / "My Apps \"x\" 100%" / "Pelloro";
    fs::create_directories(program.parent_path());
    const auto got = folder / "arguments";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is started. printf writes one line per argument, which makes a split address visible.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << got.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_TRUE(SchemeHandlerEntry::keepCurrent(folder, program.string()));

    const auto info = Ref<GDesktopAppInfo>::adopt(
        g_desktop_app_info_new_from_filename(SchemeHandlerEntry::path(folder).c_str()));
    ASSERT_TRUE(info) << "GIO did not read the entry";
    EXPECT_TRUE(g_app_info_supports_uris(G_APP_INFO(info.get())));
    const GFreePtr<> types(g_desktop_app_info_get_string(info.get(), "MimeType"));
    EXPECT_STREQ(types.get(), "x-scheme-handler/pelloro-mac;");

    // %20, & and %2F would suffer if the address were decoded or passed through a shell unquoted;
    // the comparison at the end wants them untouched.
    const std::string address = "pelloro-mac://google?token=a%20b&return=%2Finbox";
    // A one-node list on the stack is enough: both links are null and the list outlives the launch
    // call.
    GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
    GPid pid = 0;
    Error error;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the ended child to the watch below, which needs it to learn
    // of the end. The callback stores the process id through its data pointer before the call
    // returns.
    ASSERT_TRUE(g_desktop_app_info_launch_uris_as_manager(
        info.get(), &uris, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid launched, gpointer data) { *static_cast<GPid*>(data) = launched; }, &pid,
        error.out()))
        << error.message();
    ASSERT_NE(pid, 0);
    bool ended = false;
    const auto watch = Source::attach(g_child_watch_source_new(pid), [&ended](GPid child, gint) {
        g_spawn_close_pid(child);
        ended = true;
    });
    // The watch fires from the main loop, so the loop has to run here. The arguments file is
    // complete once the program has ended.
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_EQ(read(got), address + "\n");
}

// The handler is found the way browsers and openers look for one, with no mimeapps.list anywhere: GIO
// (Firefox, GNOME, Xfce, Cinnamon) and xdg-mime (xdg-open's generic lookup) read the folder's
// mimeinfo.cache, not the entry's MimeType line.
TEST_F(SchemeHandler, TheDesktopFindsItWithoutAnyDefault) {
    const auto data = folder / "data";
    // The desktop skips an entry whose program is missing.
    const auto program = folder / "Pelloro.app/Contents/MacOS/Pelloro";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_TRUE(SchemeHandlerEntry::keepCurrent(data, program.string()));
    EXPECT_NE(read(data / "applications/mimeinfo.cache")
                  .find("x-scheme-handler/pelloro-mac=com.pelloro.mac.desktop;"),
              std::string::npos);

    // g_environ_setenv takes over the array and may move it, so each result has to replace env.
    // The test process's own environment stays as it is.
    char** env = g_get_environ();
    env = g_environ_setenv(env, "XDG_DATA_HOME", data.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (folder / "config").c_str(), TRUE);
    // The folder "none" is never created, so system-wide entries and defaults cannot answer in
    // place of the one under test.
    env = g_environ_setenv(env, "XDG_DATA_DIRS", (folder / "none").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_DIRS", (folder / "none").c_str(), TRUE);
    // xdg-mime chooses a desktop's own tools by variables such as these; without them it takes its
    // generic lookup.
    env = g_environ_unsetenv(env, "XDG_CURRENT_DESKTOP");
    env = g_environ_unsetenv(env, "DESKTOP_SESSION");
    env = g_environ_unsetenv(env, "KDE_FULL_SESSION");
    env = g_environ_unsetenv(env, "GNOME_DESKTOP_SESSION_ID");
    struct Lookup {
        std::vector<std::string> command;
    };
    int ran = 0;
    for (const auto& [command] : {
             Lookup{{"gio", "mime", "x-scheme-handler/pelloro-mac"}},
             Lookup{{"xdg-mime", "query", "default", "x-scheme-handler/pelloro-mac"}},
         }) {
        // A null result means the tool is not installed; its lookup is passed over and does not
        // count in ran.
        const GFreePtr<> tool(g_find_program_in_path(command.front().c_str()));
        if (!tool)
            continue;
        ++ran;
        std::vector<char*> argv;
        for (const auto& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        gchar* out = nullptr;
        gint status = 0;
        Error error;
        ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                                 nullptr, &status, error.out()))
            << error.message();
        const GFreePtr<> output(out);
        const std::string text = output ? output.get() : "";
        // gio names the default first ("Default application for ...: ID"), xdg-mime prints it alone.
        const auto line = text.substr(0, text.find('\n'));
        // Just the first line counts, since gio goes on to list the registered applications, where
        // the id could stand without being the default.
        EXPECT_NE(line.find("com.pelloro.mac.desktop"), std::string::npos) << command.front() << ": " << text;
    }
    g_strfreev(env);
    if (ran == 0)
        GTEST_SKIP() << "neither gio nor xdg-mime is installed to look the handler up";
}

} // namespace
} // namespace pelloro
