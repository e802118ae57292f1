#include "Fakes/FakeProcessRunner.h"
#include "Pelloro/Install/Relaunch.h"
#include "Platform/Linux/SubprocessRunner.h"
#include "Support/TestSigning.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace pelloro;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Relaunch, PathsAndArgumentsTravelAsPositionalParameters) {
    auto command = Relaunch::command("/home/a b/$(x)/Pelloro.app", 4321, {"--show", "--x y"});
    ASSERT_EQ(command.size(), 6u);
    EXPECT_EQ(command[0], "-c");
    EXPECT_EQ(command[1], Relaunch::script);
    EXPECT_EQ(command[2], "/home/a b/$(x)/Pelloro.app");
    EXPECT_EQ(command[3], "4321");
    EXPECT_EQ(command[4], "--show");
    EXPECT_EQ(command[5], "--x y");
}

TEST(Relaunch, AFailedStartIsReportedNotThrown) {
    Reporter reporter;
    FakeProcessRunner runner;
    runner.refuse("/bin/sh", "cannot fork");
    EXPECT_NO_THROW(Relaunch::start(runner, reporter, "/Applications/Pelloro.app", {"--show"}, 1));
    ASSERT_EQ(reporter.queue().events.size(), 1u);
    EXPECT_EQ(reporter.queue().events[0].name, "relaunch failed");
}

// The real script: it waits for the given process to end, then starts the copy with the arguments,
// whatever characters its folder holds.
TEST(Relaunch, StartsTheAppAfterTheProcessEnds) {
    TestSigning::TempFolder folder;
    auto app = folder.path() / "odd $(touch pwned) 'name'" / "Pelloro.app";
    auto marker = folder.path() / "started";
    fs::create_directories(app / "Contents/MacOS");
    TestSigning::writeFile(app / "Contents/MacOS/Pelloro",
                           "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + marker.string() + ".tmp\"\nmv \"" +
                               marker.string() + ".tmp\" \"" + marker.string() + "\"\n");
    fs::permissions(app / "Contents/MacOS/Pelloro", fs::perms::owner_all);

    // A process the script has to outlive.
    pid_t waiting = 0;
    const char* argv[] = {"/bin/sleep", "0.3", nullptr};
    ASSERT_EQ(posix_spawn(&waiting, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);

    SubprocessRunner processes;
    Reporter reporter;
    Relaunch::start(processes, reporter, app, {"--show", "two words"}, waiting);
    EXPECT_FALSE(fs::exists(marker)) << "started before the process ended";
    waitpid(waiting, nullptr, 0);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(marker)) << "the app was not started";
    EXPECT_EQ(readText(marker), "--show|two words|");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

} // namespace
