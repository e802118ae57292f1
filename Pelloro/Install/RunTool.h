// Runs a command-line tool for the move and the self-update, where only success counts.
//
//   auto output = runTool(runner, "/usr/bin/bsdtar", {"-xf", archive, "-C", staging}); // off the main thread
//
// Threading: blocks until the tool ends; call it off the main thread. May run on any thread.
#pragma once

#include "Platform/ProcessRunner.h"

#include <string>
#include <vector>

namespace pelloro {

// Runs `tool` (an absolute path) and answers its combined output. Throws ProcessError when it cannot
// start and UpdateException (`tool`) when it ends with another status than 0.
std::string runTool(ProcessRunner& runner, const std::string& tool,
                    const std::vector<std::string>& arguments);

} // namespace pelloro
