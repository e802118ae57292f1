// A process runner that runs nothing: it records each call and answers what the test scripted.
//
//   FakeProcessRunner runner;
//   runner.answer("/usr/bin/unzip", {.status = 9, .output = "bad zip"});
//   runner.refuse("/usr/bin/cp", "No such file or directory");
//   ... code under test ...
//   EXPECT_EQ(runner.calls().front().arguments, (std::vector<std::string>{"-o", archive}));
//
// A tool with no scripted answer succeeds with no output.
//
// Threading: any thread (calls are recorded under a lock), as background work calls it.
#pragma once

#include "Platform/ProcessRunner.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class FakeProcessRunner final : public ProcessRunner {
public:
    struct Call {
        std::string tool;
        std::vector<std::string> arguments;
        bool operator==(const Call&) const = default;
    };

    ProcessResult run(const std::string& tool, const std::vector<std::string>& arguments) override;
    // Recorded like a run (its answer, when one is set, is ignored); a refused tool throws.
    void startDetached(const std::string& tool, const std::vector<std::string>& arguments) override;

    // Every later run of `tool` answers `result`.
    void answer(const std::string& tool, ProcessResult result);
    // Every later run of `tool` answers what `behaviour` returns (it may throw ProcessError, or do
    // what the tool would have done to files).
    void answer(const std::string& tool,
                std::function<ProcessResult(const std::vector<std::string>&)> behaviour);
    // Every later run of `tool` fails to start with `message`.
    void refuse(const std::string& tool, std::string message);

    std::vector<Call> calls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::function<ProcessResult(const std::vector<std::string>&)>> answers_;
    std::vector<Call> calls_;
};

} // namespace pelloro
