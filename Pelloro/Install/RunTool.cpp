/*
 * Runs a tool to its end and turns an unsuccessful result into an exception with the tool's file
 * name ("bsdtar" for "/usr/bin/bsdtar"), status and output.
 */
#include "Pelloro/Install/RunTool.h"

#include "Pelloro/Staging/UpdateError.h"

#include <cstdint>
#include <filesystem>

namespace pelloro {

std::string runTool(ProcessRunner& runner, const std::string& tool,
                    const std::vector<std::string>& arguments) {
    auto result = runner.run(tool, arguments);
    if (!result.succeeded())
        throw UpdateException(UpdateError::tool(std::filesystem::path(tool).filename().string(),
                                                static_cast<std::int32_t>(result.status), result.output));
    return std::move(result.output);
}

} // namespace pelloro
