// Downloaded files on a Linux desktop: the XDG Downloads folder, GIO's content types to tell what can
// run, the default application to open a file, and the file manager (org.freedesktop.FileManager1 on
// the session bus, else the folder itself) to show one.
//
//   GioDownloadedFiles files;
//   if (!files.canBeExecuted(path)) files.open(path);
//
// Threading: main thread only.
#pragma once

#include "Platform/DownloadedFiles.h"
#include "Platform/Linux/Ownership.h"

#include <optional>
#include <string>

namespace pelloro {

class GioDownloadedFiles final : public DownloadedFiles {
public:
    // `folder`: where downloads go; none for the user's XDG Downloads folder (or ~/Downloads).
    explicit GioDownloadedFiles(std::optional<std::filesystem::path> folder = std::nullopt);
    ~GioDownloadedFiles() override;
    GioDownloadedFiles(const GioDownloadedFiles&) = delete;
    GioDownloadedFiles& operator=(const GioDownloadedFiles&) = delete;

    std::filesystem::path folder() const override { return folder_; }
    std::size_t nameLimit() const override;
    bool canBeExecuted(const std::filesystem::path& file) const override { return runs(file); }
    void open(const std::filesystem::path& file) override;
    void reveal(const std::filesystem::path& file) override;

    // The rule itself: the content type GIO gives the file (the one its default application is chosen
    // by) can be executed, or is a desktop entry, a script or an installer package.
    static bool runs(const std::filesystem::path& file);
    // The content type GIO reads for `file` ("application/pdf").
    static std::string contentType(const std::filesystem::path& file);

private:
    // Opens `uri` with its default application; `name` is what a failure's log line calls it.
    static void launch(const std::string& uri, const std::string& name, GCancellable* cancellable);

    std::filesystem::path folder_;
    Ref<GCancellable> cancellable_;
};

} // namespace pelloro
