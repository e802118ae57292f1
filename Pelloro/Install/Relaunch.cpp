/*
 * Builds the shell's arguments for the relaunch script and starts it detached, reporting a
 * `ProcessError` instead of passing it on.
 */
#include "Pelloro/Install/Relaunch.h"

namespace pelloro::Relaunch {

std::vector<std::string> command(const std::filesystem::path& app, long pid,
                                 const std::vector<std::string>& arguments) {
    // After "-c" and the script, the shell takes the next word as $0, then $1, so this order must
    // match the script.
    std::vector<std::string> command{"-c", std::string(script), app.string(), std::to_string(pid)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void start(ProcessRunner& runner, Reporter& reporter, const std::filesystem::path& app,
           const std::vector<std::string>& arguments, long pid) {
    try {
        runner.startDetached("/bin/sh", command(app, pid, arguments));
    } catch (const ProcessError& error) {
        reporter.error("relaunch failed", ReportError::from(error));
    }
}

} // namespace pelloro::Relaunch
