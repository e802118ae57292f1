// The operations of Updater that use no updater state.
#include "Pelloro/Shell/Reporter.h"
#include "Pelloro/Update/Updater.h"
#include "PelloroCore/AppUpdate.h"

#include <unistd.h>

namespace pelloro {

// Hands over to the overload below with the system's runner, so failures and output are treated
// the same whichever runner is used.
std::string Updater::run(const std::string& tool, const std::vector<std::string>& arguments) {
    return run(ProcessRunner::system(), tool, arguments);
}

std::string Updater::run(ProcessRunner& runner, const std::string& tool,
                         const std::vector<std::string>& arguments) {
    auto result = runner.run(tool, arguments);
    // The exception carries the exit status, the output and only the tool's file name:
    // "/usr/bin/tar" is reported as "tar".
    if (!result.succeeded())
        throw UpdateException(UpdateError::tool(std::filesystem::path(tool).filename().string(),
                                                static_cast<std::int32_t>(result.status), result.output));
    // A member of a local isn't moved implicitly on return, so without the move the whole output
    // would be copied.
    return std::move(result.output);
}

void Updater::verifySignature(const std::filesystem::path& app) {
    verifySignature(app, BundleSignature::Requirement::builtIn());
}

void Updater::verifySignature(const std::filesystem::path& app,
                              const BundleSignature::Requirement& requirement) {
    // An engaged result is the failure; returning normally is the only sign that the check passed.
    if (auto failure = BundleSignature::verify(app, requirement))
        throw UpdateException(UpdateError::signature(failure->status, failure->text));
}

bool Updater::enabled(const std::optional<std::string>& bundleIdentifier) {
    // A missing identifier counts as not enabled, and the comparison is exact, including case.
    return bundleIdentifier && *bundleIdentifier == AppUpdate::bundleID;
}

std::vector<std::string> Updater::relaunchCommand(const std::filesystem::path& app, long pid,
                                                  const std::vector<std::string>& arguments) {
    // With "sh -c", the word after the script becomes $0, so the script sees the app as $0, the
    // pid as $1 and the extra arguments from $2 on. Reordering this list changes what the script
    // reads.
    std::vector<std::string> command{"-c", std::string(relaunchScript), app.string(), std::to_string(pid)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void Updater::relaunch(const std::filesystem::path& app, const std::vector<std::string>& arguments, bool) {
    relaunch(ProcessRunner::system(), app, arguments, static_cast<long>(getpid()));
}

void Updater::relaunch(ProcessRunner& runner, const std::filesystem::path& app,
                       const std::vector<std::string>& arguments, long pid) {
    try {
        runner.startDetached("/bin/sh", relaunchCommand(app, pid, arguments));
    } catch (const ProcessError& error) {
        // A process error ends here as a report, so the caller isn't told that nothing was
        // started.
        Reporter::shared().error("relaunch failed", ReportError::from(error));
    }
}

} // namespace pelloro
