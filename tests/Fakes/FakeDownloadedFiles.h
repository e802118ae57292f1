// Downloaded files for app tests: a Downloads folder the test chooses, a rule for what runs that the
// test sets, and a record of what was opened and what was shown in its folder.
//
//   FakeDownloadedFiles files(tempFolder);
//   files.runs = [](const auto& path) { return path.extension() == ".sh"; };
#pragma once

#include "Platform/DownloadedFiles.h"

#include <functional>
#include <vector>

namespace pelloro {

class FakeDownloadedFiles final : public DownloadedFiles {
public:
    explicit FakeDownloadedFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder() const override { return folder_; }
    std::size_t nameLimit() const override { return longestName; }
    bool canBeExecuted(const std::filesystem::path& file) const override { return runs && runs(file); }
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }

    std::function<bool(const std::filesystem::path&)> runs;
    // What the test's folder takes (255 bytes on ext4 and tmpfs) less the download's partial suffix.
    std::size_t longestName = 244;
    std::vector<std::filesystem::path> opened;
    std::vector<std::filesystem::path> revealed;

private:
    std::filesystem::path folder_;
};

} // namespace pelloro
