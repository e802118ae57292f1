/*
 * Composes the relaunch command, checks how a failed start is reported, and runs the real script
 * under /bin/sh. Each shell run puts a small script in the app's place inside a temporary folder,
 * hands over the id of a process and then polls for a marker file that the script leaves behind.
 * The marker has to exist before any output is read, since the app runs in its own process and can
 * finish later than the call that started it.
 */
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
    // With sh -c, the first word after the script becomes $0 and the next ones $1, $2 and so on.
    // So the app path is $0, 4321 is $1 and the arguments start at $2, and the $(x) inside a
    // parameter's value is not expanded.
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
    // If the shell ever expanded this folder name, touch would create a file named pwned in the
    // current folder, which the last check looks for.
    auto app = folder.path() / "odd $(touch pwned) 'name'" / "Pelloro.app";
    auto marker = folder.path() / "started";
    fs::create_directories(app / "Contents/MacOS");
    // The script writes to a .tmp file and renames it, so the marker never appears half written.
    // printf repeats '%s|' for each argument, which shows "two words" arriving as one argument.
    TestSigning::writeFile(app / "Contents/MacOS/Pelloro",
                           "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + marker.string() + ".tmp\"\nmv \"" +
                               marker.string() + ".tmp\" \"" + marker.string() + "\"\n");
    fs::permissions(app / "Contents/MacOS/Pelloro", fs::perms::owner_all);

    // A process the script has to outlive.
    pid_t waiting = 0;
    const char* argv[] = {"/bin/sleep", "0.3", nullptr};
    ASSERT_EQ(posix_spawn(&waiting, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);

    // What the started copy says goes to a log of the test's own when there is no journal.
    setenv("XDG_STATE_HOME", (folder.path() / "state").c_str(), 1);
    SubprocessRunner processes;
    Reporter reporter;
    Relaunch::start(processes, reporter, app, {"--show", "two words"}, waiting);
    EXPECT_FALSE(fs::exists(marker)) << "started before the process ended";
    // An ended child keeps its process id until its parent reaps it, so without this call the id
    // would still look taken to the script.
    waitpid(waiting, nullptr, 0);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(marker)) << "the app was not started";
    EXPECT_EQ(readText(marker), "--show|two words|");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// Where the started copy's output goes: to the journal through systemd-cat when it can reach one, else
// to a log file in the user's state folder (made private), never nowhere.
TEST(Relaunch, TheStartedCopysOutputReachesTheJournalOrALogFile) {
    enum class Journal { none, working, unreachable };
    struct Row {
        const char* what;
        Journal journal;
        bool stateHome; // XDG_STATE_HOME set (else the default under HOME)
    } rows[] = {
        {"no systemd-cat", Journal::none, true},
        {"no systemd-cat, default state folder", Journal::none, false},
        {"a journal", Journal::working, true},
        {"systemd-cat without a journal", Journal::unreachable, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestSigning::TempFolder folder;
        const auto app = folder.path() / "Pelloro.app";
        const auto marker = folder.path() / "started";
        const auto journal = folder.path() / "journal";
        const auto bin = folder.path() / "bin";
        auto executable = [](const fs::path& path, const std::string& text) {
            TestSigning::writeFile(path, text);
            fs::permissions(path, fs::perms::owner_all);
        };
        // touch comes last, so the marker means both echo lines have been written. It needs its
        // full path because PATH will hold nothing but the bin folder.
        executable(app / "Contents/MacOS/Pelloro",
                   "#!/bin/sh\necho \"out $*\"\necho err >&2\n/bin/touch \"" + marker.string() + "\"\n");
        fs::create_directories(bin);
        // This systemd-cat insists on -t, drops it and its value with shift 2, then runs the rest
        // with both output streams appended to the journal file.
        if (row.journal == Journal::working)
            executable(bin / "systemd-cat",
                       "#!/bin/sh\n[ \"$1\" = -t ] || exit 2\nshift 2\nexec \"$@\" >>\"" + journal.string() +
                           "\" 2>&1\n");
        // Here the program is found on PATH but fails, so finding it is not enough. Its own
        // message must stay out of the log, which is compared whole below.
        if (row.journal == Journal::unreachable)
            executable(bin / "systemd-cat", "#!/bin/sh\necho 'Failed to create stream fd' >&2\nexit 1\n");
        const auto stateFolder =
            row.stateHome ? folder.path() / "state/Pelloro" : folder.path() / "home/.local/state/Pelloro";

        // A process that has ended already.
        pid_t ended = 0;
        const char* trueArgv[] = {"/bin/true", nullptr};
        ASSERT_EQ(posix_spawn(&ended, "/bin/true", nullptr, nullptr, const_cast<char**>(trueArgv), environ),
                  0);
        // Reaping it frees the process id, so the script has nothing to wait for.
        waitpid(ended, nullptr, 0);

        const auto command = Relaunch::command(app, ended, {"--show"});
        // argv and env hold bare pointers into command, path, home and state, which have to stay
        // alive and unchanged until posix_spawn returns.
        std::vector<const char*> argv{"/bin/sh"};
        for (const auto& part : command)
            argv.push_back(part.c_str());
        argv.push_back(nullptr);
        const std::string path = "PATH=" + bin.string();
        const std::string home = "HOME=" + (folder.path() / "home").string();
        const std::string state = "XDG_STATE_HOME=" + (folder.path() / "state").string();
        // The shell gets just these variables and nothing from the test's environment; without
        // XDG_STATE_HOME the state folder has to come from HOME.
        std::vector<const char*> env{path.c_str(), home.c_str()};
        if (row.stateHome)
            env.push_back(state.c_str());
        env.push_back(nullptr);
        pid_t shell = 0;
        ASSERT_EQ(posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv.data()),
                              const_cast<char**>(env.data())),
                  0);
        waitpid(shell, nullptr, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(marker)) << "the app was not started";

        if (row.journal == Journal::working) {
            EXPECT_EQ(readText(journal), "out --show\nerr\n");
            EXPECT_FALSE(fs::exists(stateFolder / "pelloro.log"));
        } else {
            EXPECT_EQ(readText(stateFolder / "pelloro.log"), "out --show\nerr\n");
            // The mask leaves the nine read, write and execute bits, which must be exactly 0700:
            // no access for group or others.
            EXPECT_EQ(fs::status(stateFolder).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
}

} // namespace
