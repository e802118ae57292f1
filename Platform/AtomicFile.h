// Replaces a small file in one step, so a crash, a full disk or a killed process leaves either the
// old contents or the new ones, never half of them. The settings store, the report queue and the
// autostart entry keep their files this way, and `read` takes such a file (or any small one) back
// whole.
//
//   if (auto failure = AtomicFile::replace(file, bytes))
//       log.error("not saved: " + failure->message());
//   const auto text = AtomicFile::read(file, 64 * 1024); // throws std::system_error
//
// `replace` writes a hidden temporary file beside `file`, flushes it to disk, renames it over `file`
// and flushes the folder so the rename itself survives a crash. The folder must exist. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace pelloro::AtomicFile {

struct Failure {
    int code = 0;       // errno
    std::string action; // what could not be done, e.g. "cannot write /x/.defaults.json.Ab12Cd"

    // "ACTION: the system's description of code".
    std::string message() const;
};

// On failure the temporary file is gone and `file` is untouched.
std::optional<Failure> replace(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0600);

// For `read`: a file of any size.
inline constexpr std::uintmax_t anySize = std::numeric_limits<std::uintmax_t>::max();

// The whole of `file`. Throws std::system_error ("can't read FILE: ...") when it is missing or
// unreadable, when it is not a regular file (a folder, or a pipe or device, which is never waited on)
// and when it holds more than `limit` bytes, which are never all read into memory.
std::string read(const std::filesystem::path& file, std::uintmax_t limit);

// Removes the temporaries `replace` left beside `file` when it was stopped half way (a crash, a
// kill): files of this user named like them, never links, last changed before `before` (the start of
// this process, whose own writes may be under way). Answers the paths removed.
std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& file,
                                                   std::chrono::system_clock::time_point before);

// Whether `status` (from lstat) was last changed (its ctime: contents, name or mode) before `before`.
bool changedBefore(const struct stat& status, std::chrono::system_clock::time_point before);

} // namespace pelloro::AtomicFile
