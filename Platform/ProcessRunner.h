// Runs a command-line tool to its end and collects what it printed. The move to Applications and the
// self-update use it for copying and unpacking.
//
//   queue.background<std::variant<ProcessResult, std::string>>(
//       [&runner, from, to]() -> std::variant<ProcessResult, std::string> {
//           try {
//               return runner.run("/usr/bin/cp", {"-a", "--", from, to});
//           } catch (const ProcessError& error) {
//               return error.what();
//           }
//       },
//       [weak](std::variant<ProcessResult, std::string> outcome) { ... });
//
// The tool is started directly, without a shell and without a search of PATH, so each argument reaches
// it as one argument whatever characters it holds. Its standard output and standard error share one
// pipe, read to the end (so a tool with much output never blocks on a full pipe) before its exit is
// awaited. Standard input is empty.
//
// Threading: `run` blocks until the tool has ended, so call it off the main thread (through
// MainQueue::background); it may be called from any thread, several at once.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace pelloro {

struct ProcessResult {
    // The exit status; when the tool was killed by a signal, the signal's number.
    int status = 0;
    bool signalled = false;
    // Standard output and standard error as they interleaved, as UTF-8 with damaged bytes replaced.
    std::string output;

    bool succeeded() const { return status == 0 && !signalled; }
    bool operator==(const ProcessResult&) const = default;
};

// The tool could not be run: it could not be started (no such file, not executable, not an absolute
// path) or its output could not be read. `what()` is the system's description.
class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs `tool` (an absolute path) with `arguments` and waits for its end; throws ProcessError when it
    // cannot run. A tool that runs and fails is a result, not an exception.
    virtual ProcessResult run(const std::string& tool, const std::vector<std::string>& arguments) = 0;

    // Starts `tool` (an absolute path) in a session of its own, with no pipes, and does not wait: it
    // outlives this process (the relaunch script). Throws ProcessError when it cannot be started.
    virtual void startDetached(const std::string& tool, const std::vector<std::string>& arguments) = 0;
};

} // namespace pelloro
