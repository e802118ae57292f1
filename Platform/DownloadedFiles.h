// The user's Downloads folder and what the desktop can do with a file downloaded into it: tell whether
// it is something that runs (a program, a script, a desktop entry, an installer package), open it with
// its default application, or show it in the file manager.
//
//   if (!files.canBeExecuted(path)) files.open(path); else files.reveal(path);
//
// Threading: main thread only. The Linux implementation is Platform/Linux/GioDownloadedFiles.h.
#pragma once

#include <cstddef>
#include <filesystem>

namespace pelloro {

class DownloadedFiles {
public:
    virtual ~DownloadedFiles() = default;

    // Where downloads go.
    virtual std::filesystem::path folder() const = 0;
    // The longest name, in bytes, a download may take in the folder: what its file system takes, less
    // the suffix the file carries while it downloads.
    virtual std::size_t nameLimit() const = 0;
    // Whether opening `file` with its default application could run code of its author's.
    virtual bool canBeExecuted(const std::filesystem::path& file) const = 0;
    // Opens `file` with its default application; failures are logged.
    virtual void open(const std::filesystem::path& file) = 0;
    // Shows `file` selected in the file manager, or its folder.
    virtual void reveal(const std::filesystem::path& file) = 0;
};

} // namespace pelloro
