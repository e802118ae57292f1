/*
 * Exercises Updater's static helpers: running tools, deciding whether a build updates itself,
 * checking a bundle's signature and relaunching the app. Tool and relaunch tests use the real
 * /bin/sh where the outcome can be had on demand, and a FakeProcessRunner where a start has to be
 * refused. Signature tests share a fixture that makes a new folder and certificate chain for each
 * test, with a requirement built from that chain's root. Failures are compared down to their
 * status and text, since those values travel on in UpdateError.
 */
#include "Fakes/FakeProcessRunner.h"
#include "Fakes/TestSigning.h"
#include "Pelloro/Shell/Reporter.h"
#include "Pelloro/Update/Updater.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves this declaration to the program; the spawned process below gets its environment
// from it.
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

TEST(UpdaterRun, AnswersAllOutputOfASuccessfulTool) {
    // 1000 rounds of 10 characters make 10,000 bytes, so an answer taken from one early read would
    // fall short.
    auto output =
        Updater::run("/bin/sh", {"-c", "i=0; while [ $i -lt 1000 ]; do printf 0123456789; i=$((i+1)); done"});
    EXPECT_EQ(output.size(), 10000u);
}

TEST(UpdaterRun, AFailingToolThrowsItsNameStatusAndErrors) {
    try {
        Updater::run("/bin/sh", {"-c", "echo broken archive >&2; exit 1"});
        // Without this line a run that returned normally would pass the test.
        FAIL() << "no exception";
    } catch (const UpdateException& e) {
        // The error names the tool by its last path component, "sh", and keeps the line break that
        // echo adds.
        EXPECT_EQ(e.error(), UpdateError::tool("sh", 1, "broken archive\n"));
        EXPECT_EQ(std::string(e.what()), "sh failed (1): broken archive\n");
    }
}

TEST(UpdaterRun, AToolThatCannotStartThrowsTheStartError) {
    // A tool that never ran has no exit status, so the start failure arrives as ProcessError and
    // not as UpdateException.
    EXPECT_THROW(Updater::run("/no/such/tool", {}), ProcessError);
    FakeProcessRunner runner;
    runner.refuse("/usr/bin/bsdtar", "No such file or directory");
    EXPECT_THROW(Updater::run(runner, "/usr/bin/bsdtar", {}), ProcessError);
}

TEST(UpdaterEnabled, OnlyTheReleasedIdentifierUpdatesItself) {
    EXPECT_TRUE(Updater::enabled(std::string("com.pelloro.mac")));
    EXPECT_FALSE(Updater::enabled(std::string("com.pelloro.mac.dev")));
    EXPECT_FALSE(Updater::enabled(std::string("COM.PELLORO.MAC")));
    EXPECT_FALSE(Updater::enabled(std::string()));
    EXPECT_FALSE(Updater::enabled(std::nullopt));
}

class UpdaterSignature : public ::testing::Test {
protected:
    TestSigning::TempFolder folder;
    TestSigning::Chain chain = TestSigning::makeChain();
    // Initialised from chain, so it has to stay declared after it.
    BundleSignature::Requirement requirement{std::string(TestSigning::identifier),
                                             std::string(TestSigning::team), chain.root.certificatePem};
};

TEST_F(UpdaterSignature, ASignedCopyPasses) {
    auto app = TestSigning::writeSampleBundle(folder.path());
    BundleSignature::sign(app, chain.signer);
    EXPECT_NO_THROW(Updater::verifySignature(app, requirement));
}

TEST_F(UpdaterSignature, FailuresCarryTheCheckStatusAndText) {
    auto unsigned_ = TestSigning::writeSampleBundle(folder.path() / "a");
    auto otherTeam = TestSigning::writeSampleBundle(folder.path() / "b");
    // The leaf comes from the same root and differs in its team, which makes the team the reason
    // for the refusal.
    TestSigning::LeafOptions options;
    options.team = "OTHERTEAM1";
    BundleSignature::sign(otherTeam, TestSigning::makeLeaf(chain.root, options));

    struct Row {
        fs::path app;
        BundleSignature::Status status;
    } rows[] = {{unsigned_, BundleSignature::Status::notSigned},
                {otherTeam, BundleSignature::Status::requirementNotMet},
                {folder.path() / "missing.app", BundleSignature::Status::unreadable}};
    for (const auto& row : rows) {
        try {
            Updater::verifySignature(row.app, requirement);
            ADD_FAILURE() << row.app << " passed";
        } catch (const UpdateException& e) {
            auto* signature = std::get_if<UpdateError::Signature>(&e.error().value);
            // Ends the test on a different kind of error, because the next lines read through the
            // pointer.
            ASSERT_NE(signature, nullptr) << row.app;
            EXPECT_EQ(signature->status, static_cast<std::int32_t>(row.status)) << row.app;
            EXPECT_FALSE(signature->text.empty());
        }
    }
}

TEST_F(UpdaterSignature, TheBuiltInRequirementNeverPassesWithoutARoot) {
    if (!std::string(product::rootCertificatePem).empty())
        GTEST_SKIP() << "this build has a root certificate configured";
    // A copy signed this way passes the chain's own requirement above, so the refusal here comes
    // from the built-in one.
    auto app = TestSigning::writeSampleBundle(folder.path());
    BundleSignature::sign(app, chain.signer);
    EXPECT_THROW(Updater::verifySignature(app), UpdateException);
}

TEST(UpdaterRelaunch, PathsAndArgumentsTravelAsPositionalParameters) {
    // With sh -c, the first argument after the script becomes $0 and the next $1. The path never
    // becomes part of the script's text, so $(x) in it is not run.
    auto command = Updater::relaunchCommand("/home/a b/$(x)/Pelloro.app", 4321, {"--show", "--x y"});
    ASSERT_EQ(command.size(), 6u);
    EXPECT_EQ(command[0], "-c");
    EXPECT_EQ(command[1], Updater::relaunchScript);
    EXPECT_EQ(command[2], "/home/a b/$(x)/Pelloro.app");
    EXPECT_EQ(command[3], "4321");
    EXPECT_EQ(command[4], "--show");
    EXPECT_EQ(command[5], "--x y");
}

TEST(UpdaterRelaunch, AFailedStartIsReportedNotThrown) {
    // The reporter is shared by the whole process; events from earlier tests would spoil the
    // count.
    Reporter::shared().resetForTesting();
    FakeProcessRunner runner;
    runner.refuse("/bin/sh", "cannot fork");
    EXPECT_NO_THROW(Updater::relaunch(runner, "/Applications/Pelloro.app", {"--show"}, 1));
    ASSERT_EQ(Reporter::shared().queue().events.size(), 1u);
    EXPECT_EQ(Reporter::shared().queue().events[0].name, "relaunch failed");
    Reporter::shared().resetForTesting();
}

// The real script: it waits for the given process to end, then starts the copy with the arguments,
// whatever characters its folder holds.
TEST(UpdaterRelaunch, StartsTheAppAfterTheProcessEnds) {
    TestSigning::TempFolder folder;
    // If a shell evaluated this name, it would create "pwned" in the current folder, which the
    // last check looks for.
    auto app = folder.path() / "odd $(touch pwned) 'name'" / "Pelloro.app";
    auto marker = folder.path() / "started";
    fs::create_directories(app / "Contents/MacOS");
    // The arguments go to a .tmp file that is then renamed, so the loop below can't read a
    // half-written marker.
    TestSigning::writeFile(app / "Contents/MacOS/Pelloro",
                           "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + marker.string() + ".tmp\"\nmv \"" +
                               marker.string() + ".tmp\" \"" + marker.string() + "\"\n");
    fs::permissions(app / "Contents/MacOS/Pelloro", fs::perms::owner_all);

    // A process the script has to outlive.
    pid_t waiting = 0;
    const char* argv[] = {"/bin/sleep", "0.3", nullptr};
    ASSERT_EQ(posix_spawn(&waiting, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);

    Updater::relaunch(ProcessRunner::system(), app, {"--show", "two words"}, waiting);
    EXPECT_FALSE(fs::exists(marker)) << "started before the process ended";
    // A finished child keeps its pid until its parent reaps it, and a script watching that pid
    // would go on waiting.
    waitpid(waiting, nullptr, 0);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(marker)) << "the app was not started";
    // Each argument is followed by one bar, which shows that "two words" arrived as a single
    // argument.
    EXPECT_EQ(readText(marker), "--show|two words|");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

} // namespace
