/*
 * Moves a folder to the trash in a child process and checks the result from the parent. The parent
 * test runs its own test binary again with a filter that picks the disabled child test, passes the
 * item's path in an environment variable, and waits for the exit status before it looks at the
 * disk. The missing item is tried in this process, where the call must throw.
 */
#include "Platform/Linux/GioTrash.h"
#include "Support/TestSigning.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace pelloro;
namespace fs = std::filesystem;

namespace {

constexpr const char* itemVariable = "PELLORO_TRASH_TEST_ITEM";

// Runs in a child process whose data folder is a temporary one, so the user's own Trash is never
// touched; GLib reads the folder once per process.
TEST(GioTrashChild, DISABLED_TrashesTheItemNamedInTheEnvironment) {
    const char* item = std::getenv(itemVariable);
    if (!item)
        GTEST_SKIP() << "run only by GioTrash.PutsAFolderInTheFreedesktopTrash";
    GioTrash().trash(item);
}

TEST(GioTrash, PutsAFolderInTheFreedesktopTrash) {
    TestSigning::TempFolder temp;
    const fs::path item = temp.path() / "Pelloro.app";
    TestSigning::writeFile(item / "Contents/Info.json", "{}");
    fs::create_directories(temp.path() / "data");

    std::vector<std::string> environment;
    // Both names are left out of the copy because a second entry of the same name would leave it
    // open which one getenv finds.
    for (char** at = environ; *at; ++at) {
        const std::string entry(*at);
        if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("HOME="))
            environment.push_back(entry);
    }
    environment.push_back("XDG_DATA_HOME=" + (temp.path() / "data").string());
    environment.push_back("HOME=" + temp.path().string());
    environment.push_back(std::string(itemVariable) + "=" + item.string());
    // These pointers lead into the strings of environment, so they are taken after its last
    // push_back: growing the vector moves the strings and would leave them dangling. The null
    // pointer ends the array.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=GioTrashChild.DISABLED_TrashesTheItemNamedInTheEnvironment";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv{program.data(), filter.data(), disabled.data(), nullptr};
    // The child's progress lines would read as this program's own; its failures still reach stderr.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(started, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit. A skipped child test also exits with
    // 0, so it takes the checks on disk below to prove that the item moved.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_FALSE(fs::exists(item));
    EXPECT_TRUE(fs::exists(temp.path() / "data/Trash/files/Pelloro.app/Contents/Info.json"));
    EXPECT_TRUE(fs::exists(temp.path() / "data/Trash/info/Pelloro.app.trashinfo"));
}

TEST(GioTrash, AMissingItemIsAnError) {
    TestSigning::TempFolder temp;
    EXPECT_THROW(GioTrash().trash(temp.path() / "missing"), std::runtime_error);
}

} // namespace
