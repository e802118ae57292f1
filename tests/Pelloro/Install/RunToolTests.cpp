/*
 * Runs real shells through runTool to check what it answers on success and what it throws when a
 * tool fails or cannot start.
 */
#include "Fakes/FakeProcessRunner.h"
#include "Pelloro/Install/RunTool.h"
#include "Pelloro/Staging/UpdateError.h"
#include "Platform/Linux/SubprocessRunner.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

TEST(RunTool, AnswersAllOutputOfASuccessfulTool) {
    SubprocessRunner processes;
    auto output = runTool(processes, "/bin/sh",
                          {"-c", "i=0; while [ $i -lt 1000 ]; do printf 0123456789; i=$((i+1)); done"});
    // 1000 rounds of 10 characters give 10000, so a lost or cut chunk shows.
    EXPECT_EQ(output.size(), 10000u);
}

TEST(RunTool, AFailingToolThrowsItsNameStatusAndErrors) {
    SubprocessRunner processes;
    try {
        runTool(processes, "/bin/sh", {"-c", "echo broken archive >&2; exit 1"});
        FAIL() << "no exception";
    } catch (const UpdateException& e) {
        // The name is the last part of /bin/sh, and the errors keep their trailing newline.
        EXPECT_EQ(e.error(), UpdateError::tool("sh", 1, "broken archive\n"));
        EXPECT_EQ(std::string(e.what()), "sh failed (1): broken archive\n");
    }
}

TEST(RunTool, AToolThatCannotStartThrowsTheStartError) {
    SubprocessRunner processes;
    EXPECT_THROW(runTool(processes, "/no/such/tool", {}), ProcessError);
    FakeProcessRunner runner;
    runner.refuse("/usr/bin/bsdtar", "No such file or directory");
    EXPECT_THROW(runTool(runner, "/usr/bin/bsdtar", {}), ProcessError);
}

} // namespace
