// The downloads of the page: where each goes, and what happens when it is done (DownloadRules.h).
//
// The web controller tells it which downloads it asked for and whether the user started them from the
// service's own main frame (`expect`); the view then reports each download it starts, and the two are
// matched by address. A download nobody asked for (a frame inside the page, a script) counts as not
// started by the user: it is saved and logged, never opened.
//
//   downloads.expect({url}, true);
//   view.onDownloadStarted = [&](DownloadStart start) { downloads.started(start); };
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Services/Reporter.h"
#include "Platform/DownloadedFiles.h"
#include "Platform/MainQueue.h"
#include "Platform/WeakPtr.h"
#include "Platform/WebView.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class PageDownloads {
public:
    struct Services {
        MainQueue& queue;
        Reporter& reporter;
        DownloadedFiles& files;
        // Where the failure alert is shown.
        WebView& view;
    };

    // The most downloads waiting to be matched; older ones are forgotten.
    static constexpr std::size_t mostExpected = 16;
    static constexpr std::string_view failedMessage = "The file didn't download.";

    explicit PageDownloads(Services services) : services_(services) {}
    PageDownloads(const PageDownloads&) = delete;
    PageDownloads& operator=(const PageDownloads&) = delete;

    // A download the controller asked for, at any of `urls`.
    void expect(std::vector<std::string> urls, bool userStarted);

    void started(const DownloadStart& start);
    // The path for download `id`; none when the folder cannot be made.
    std::optional<std::filesystem::path> destination(std::uint64_t id, const std::string& suggested);
    void finished(std::uint64_t id);
    void failed(std::uint64_t id, const LoadError& error);

    std::size_t running() const { return running_.size(); }

private:
    struct Expected {
        std::vector<std::string> urls;
        bool userStarted = false;
    };
    struct Running {
        std::string url;
        bool userStarted = false;
        std::optional<std::filesystem::path> path;
    };

    Services services_;
    std::deque<Expected> expected_;
    std::map<std::uint64_t, Running> running_;

    WeakPtrFactory<PageDownloads> weak_{this}; // last
};

} // namespace pelloro
