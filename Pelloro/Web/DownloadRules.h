// Where a file the page downloads goes, and what happens to it once it is there.
//
// Downloads go straight into the Downloads folder under the name the server suggests, reduced to one
// safe file name that fits the folder's file system (cut before its extension when too long), or a
// numbered variant when that is taken ("report.pdf", "report 2.pdf"). A path that cannot be looked at
// (a name the file system refuses, a folder the user may not read) is an error, never a taken name, and
// the numbering gives up after `mostNumbered` variants. A finished file is opened with its default
// application only when the user started it in the service's own page and it cannot run code; a file
// the user started that can run, or one the user started elsewhere (a click inside another site's
// frame), is shown in its folder instead; anything else (a script, a frame by itself) is only kept.
//
//   auto name = DownloadRules::safeName(suggested, files.nameLimit());
//   auto path = DownloadRules::destination(folder, name, files.nameLimit(), look, taken);
//
// Plain values; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace pelloro::DownloadRules {

// The longest file name, in bytes, of the file systems Linux users keep their homes on.
inline constexpr std::size_t usualNameLimit = 255;
// The highest number a taken name's variant gets before the download is given up.
inline constexpr long mostNumbered = 9999;

// `suggested` as one file name of at most `limit` bytes (16 when less is given): "/", NUL and control
// characters removed, then leading dots; "download" when nothing is left. Too long a name loses the end of
// its stem, whole characters at a time, and keeps its extension. A server's name never reaches another
// folder, hides itself or is refused for its length.
std::string safeName(std::string_view suggested, std::size_t limit = usualNameLimit);

// What a look at a path found: whether something (a file, a folder, a link) is there, or the error
// that tells neither.
struct Look {
    bool exists = false;
    std::error_code error{};
};

// The first free path in `folder` for `name` (a safe name): the name itself, then "stem 2.ext",
// "stem 3.ext"... each cut to `limit` bytes like `safeName`. A path is taken when `look` finds
// something there or it is among `taken` (downloads under way). The error of the first look that
// failed, or `file_exists` when every variant up to `mostNumbered` is taken.
std::variant<std::filesystem::path, std::error_code>
destination(const std::filesystem::path& folder, const std::string& name, std::size_t limit,
            const std::function<Look(const std::filesystem::path&)>& look,
            const std::set<std::filesystem::path>& taken);

// Who started a download: the user in the service's own page, the user somewhere else in it (a click
// in another site's frame, a payment page), or the page with no user's click at all.
enum class StartedBy { userInServicePage, userElsewhere, page };

enum class AfterFinish { open, reveal, keep };

AfterFinish afterFinish(StartedBy startedBy, bool canBeExecuted);

// The file's extension in lower case, without the dot; empty when it has none.
std::string type(const std::filesystem::path& file);

} // namespace pelloro::DownloadRules
