// The process runner on GIO's GSubprocess: the tool's standard output and standard error go to one
// pipe, standard input is /dev/null, and the environment is this process's.
//
//   SubprocessRunner runner;
//   auto result = runner.run("/bin/sh", {"-c", "echo hi"});
//
// Threading: any thread; each call works on its own private main context.
#pragma once

#include "Platform/ProcessRunner.h"

namespace pelloro {

class SubprocessRunner final : public ProcessRunner {
public:
    ProcessResult run(const std::string& tool, const std::vector<std::string>& arguments) override;
    void startDetached(const std::string& tool, const std::vector<std::string>& arguments) override;
};

// `bytes` as UTF-8: each byte that does not belong to a valid sequence becomes U+FFFD.
std::string repairUtf8(std::string_view bytes);

} // namespace pelloro
