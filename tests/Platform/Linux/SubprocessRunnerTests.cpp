/*
 * Runs real programs through SubprocessRunner and checks the ProcessResult that comes back: an
 * exit status or signal number, and one merged output string. The fixture gives a test its own
 * folder under /tmp and two helpers, one writing a script there and one passing a command to
 * /bin/sh. A program that starts and then fails is still a result, while one that cannot start
 * throws ProcessError. The closing tests check repairUtf8 directly, then the fake runner, which
 * answers as it was told beforehand.
 */
#include "Fakes/FakeProcessRunner.h"
#include "Platform/Linux/SubprocessRunner.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace pelloro {
namespace {

class SubprocessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/bin/sh"))
            GTEST_SKIP() << "no /bin/sh on this machine";
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/pelloro-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // TearDown also runs when SetUp skipped or failed; the folder name is then still empty and
        // there is nothing to remove.
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    std::filesystem::path script(const std::string& name, const std::string& body, bool executable = true) {
        const auto path = folder / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. Linux refuses to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                      : std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
        return path;
    }

    ProcessResult shell(const std::string& command, std::vector<std::string> more = {}) {
        // After -c and the command, the shell takes the next argument as $0. The extra "sh" fills
        // that place, so that `more` starts at $1 and "$@" holds all of it.
        std::vector<std::string> arguments{"-c", command, "sh"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runner.run("/bin/sh", arguments);
    }

    SubprocessRunner runner;
    std::filesystem::path folder;
};

TEST_F(SubprocessRunnerTest, OutputAndErrorsShareOnePipeInTheOrderWritten) {
    const auto result = shell("echo one; echo two >&2; echo three");
    EXPECT_EQ(result, (ProcessResult{0, false, "one\ntwo\nthree\n"}));
    EXPECT_TRUE(result.succeeded());
}

TEST_F(SubprocessRunnerTest, AFailingToolIsAResultWithItsStatusAndItsErrorText) {
    const auto tool = script("ditto", "echo \"ditto: $1: No such file or directory\" >&2; exit 1");
    const auto result = runner.run(tool.string(), {"/nowhere"});
    EXPECT_EQ(result, (ProcessResult{1, false, "ditto: /nowhere: No such file or directory\n"}));
    EXPECT_FALSE(result.succeeded());
}

TEST_F(SubprocessRunnerTest, ManyStatusesComeBackUnchanged) {
    // 127 is what a shell returns for a command it can't find, yet here it must stay an ordinary
    // status. 255 is the largest an exit status can hold.
    for (int status : {0, 2, 127, 255})
        EXPECT_EQ(shell("exit " + std::to_string(status)).status, status);
}

TEST_F(SubprocessRunnerTest, LargeOutputIsReadToTheEndWithoutBlocking) {
    const auto tenThousand = shell("i=0; while [ $i -lt 1000 ]; do printf '123456789\\n'; i=$((i+1)); done");
    EXPECT_EQ(tenThousand.output.size(), 10'000u);
    // Far beyond a pipe's buffer, on both streams at once.
    const auto big =
        shell("head -c 3000000 /dev/zero | tr '\\000' x; head -c 1000000 /dev/zero | tr '\\000' y >&2");
    ASSERT_EQ(big.status, 0);
    EXPECT_EQ(big.output.size(), 4'000'000u);
    // The x's are written first, so the first other character sits at index 3,000,000. A runner
    // that waited for the exit before reading would hang here, with the tool stuck on a full pipe.
    EXPECT_EQ(big.output.find_first_not_of('x'), 3'000'000u);
}

TEST_F(SubprocessRunnerTest, EachArgumentArrivesWholeWithoutAShell) {
    // printf repeats its format for each argument, so six arguments give six bars, and the empty
    // one shows as two bars in a row.
    const auto result = shell("printf '%s|' \"$@\"", {"two words", "$(touch pwned)", ";", "'\"", "", "*"});
    EXPECT_EQ(result.output, "two words|$(touch pwned)|;|'\"||*|");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(SubprocessRunnerTest, DamagedTextIsRepairedAndStandardInputIsEmpty) {
    // Octal 351 is the byte E9, which can't stand before a space in UTF-8; it becomes U+FFFD, the
    // bytes EF BF BD.
    EXPECT_EQ(shell("printf 'caf\\351 ok'").output, "caf\xEF\xBF\xBD ok");
    EXPECT_EQ(shell("cat").output, "") << "a tool reading its input sees its end at once";
}

TEST_F(SubprocessRunnerTest, AToolKilledByASignalReportsTheSignal) {
    // $$ is the shell itself, so the signal ends the very process the runner started. The status
    // then holds the signal's number, and `signalled` tells it from a plain exit with 9.
    const auto result = shell("echo before; kill -9 $$");
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.output, "before\n");
    EXPECT_FALSE(result.succeeded());
}

TEST_F(SubprocessRunnerTest, AToolThatCannotStartIsAnErrorNotAResult) {
    const auto notExecutable = script("plain", "exit 0", false);
    // A bare "sh" must fail although a search of PATH would find it, and the folder must fail
    // although its mode has the execute bit.
    for (const std::string& tool : {(folder / "missing").string(), notExecutable.string(), std::string("sh"),
                                    std::string("bin/sh"), std::string(), folder.string()}) {
        EXPECT_THROW(runner.run(tool, {}), ProcessError) << tool;
    }
    // The loop above has shown that this path throws; here the message must also carry the
    // system's reason.
    try {
        runner.run((folder / "missing").string(), {});
    } catch (const ProcessError& error) {
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();
    }
}

TEST_F(SubprocessRunnerTest, RunsFromSeveralThreadsAtOnce) {
    // Sized before the threads start, so each writes its own element without a lock and nothing is
    // reallocated under them.
    std::vector<std::string> outputs(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { outputs[t] = shell("echo " + std::to_string(t)).output; });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(outputs[t], std::to_string(t) + "\n");
}

TEST(RepairUtf8, KeepsValidTextAndReplacesEachDamagedByte) {
    EXPECT_EQ(repairUtf8("plain"), "plain");
    EXPECT_EQ(repairUtf8("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
    // The literal is split because "b" is a hex digit and would be read as part of the escape
    // before it.
    EXPECT_EQ(repairUtf8("a\xFF\xFE"
                         "b"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
    // E2 82 begins a three-byte character that is cut short. Each of the two bytes gets its own
    // replacement, not one for the pair.
    EXPECT_EQ(repairUtf8("cut \xE2\x82"), "cut \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(repairUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(repairUtf8(""), "");
}

} // namespace
} // namespace pelloro

namespace pelloro {
namespace {

TEST(FakeProcessRunner, RecordsCallsAndAnswersWhatWasScripted) {
    FakeProcessRunner runner;
    runner.answer("/usr/bin/unzip", ProcessResult{9, false, "bad zip"});
    runner.refuse("/usr/bin/cp", "No such file or directory");
    EXPECT_EQ(runner.run("/usr/bin/unzip", {"-o", "a.zip"}), (ProcessResult{9, false, "bad zip"}));
    EXPECT_THROW(runner.run("/usr/bin/cp", {"a", "b"}), ProcessError);
    EXPECT_TRUE(runner.run("/bin/true", {}).succeeded()) << "unscripted tools succeed";
    // The refused call is recorded too, in its place between the others.
    const std::vector<FakeProcessRunner::Call> expected{
        {"/usr/bin/unzip", {"-o", "a.zip"}}, {"/usr/bin/cp", {"a", "b"}}, {"/bin/true", {}}};
    EXPECT_EQ(runner.calls(), expected);
}

} // namespace
} // namespace pelloro
