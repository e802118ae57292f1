// Where a file the page downloads goes, and what happens to it once it is there.
//
// Downloads go straight into the Downloads folder under the name the server suggests, reduced to one
// safe file name, or a numbered variant when that is taken ("report.pdf", "report 2.pdf"). A finished
// file is opened with its default application only when the user started it from the service's own
// main frame and it cannot run code; a file the user started that can run is shown in its folder
// instead; anything else (started by a frame inside the page or by a script) is only kept.
//
//   auto name = DownloadRules::safeName(suggested);
//   auto path = DownloadRules::destination(folder, name, exists, taken);
//
// Plain values; any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace pelloro::DownloadRules {

// `suggested` as one file name: "/", NUL and control characters removed, then leading dots; "download"
// when nothing is left. A server's name never reaches another folder or hides itself.
std::string safeName(std::string_view suggested);

// The first free path in `folder` for `name`: the name itself, then "stem 2.ext", "stem 3.ext"... A
// path is taken when `exists` says so (a file or a folder) or it is among `taken` (downloads under
// way).
std::filesystem::path destination(const std::filesystem::path& folder, const std::string& name,
                                  const std::function<bool(const std::filesystem::path&)>& exists,
                                  const std::set<std::filesystem::path>& taken);

enum class AfterFinish { open, reveal, keep };

AfterFinish afterFinish(bool userStarted, bool canBeExecuted);

// The file's extension in lower case, without the dot; empty when it has none.
std::string type(const std::filesystem::path& file);

} // namespace pelloro::DownloadRules
