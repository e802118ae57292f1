// The downloads of the page: where each goes, and what happens when it is done (DownloadRules.h).
//
// The web controller tells it which downloads it asked for and who started them (`expect`); the view
// then reports each download it starts, and the two are matched by address. A download nobody asked
// for (a frame inside the page, a script) counts as the page's: it is saved and logged, never opened.
//
// A download that fails, or whose name cannot be given a place in the folder, is reported and told to
// the user in one alert; while that alert is up, later failures are only counted, and reported once
// together when it is answered, so a page cannot pile alerts up.
//
//   downloads.expect({url}, DownloadRules::StartedBy::userInServicePage);
//   view.onDownloadStarted = [&](DownloadStart start) { downloads.started(start); };
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/DownloadRules.h"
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
    void expect(std::vector<std::string> urls, DownloadRules::StartedBy startedBy);

    // A navigation let through to its response, which may turn it into a download, and who started
    // it; the page's own need not be told.
    void navigating(const std::string& url, DownloadRules::StartedBy startedBy);
    // The latest navigation told was redirected to `url`.
    void redirected(const std::string& url);
    // Who started the navigation whose response, asked for at `requestUrl` and answered from `url`,
    // is a download: taken out; the page when nobody told.
    DownloadRules::StartedBy navigatedBy(const std::string& requestUrl, const std::string& url);
    // The main frame shows a new document: the navigations told before it are over.
    void committed() { navigating_.clear(); }

    void started(const DownloadStart& start);
    // The path for download `id`; none, after the failure is told, when it has no place in the folder.
    std::optional<std::filesystem::path> destination(std::uint64_t id, const std::string& suggested);
    void finished(std::uint64_t id);
    // A failure of a download under way; one that already failed, or never started, is not told again.
    void failed(std::uint64_t id, const LoadError& error);

    std::size_t running() const { return running_.size(); }

private:
    struct Expected {
        std::vector<std::string> urls;
        DownloadRules::StartedBy startedBy = DownloadRules::StartedBy::page;
    };
    struct Navigation {
        std::string url;
        DownloadRules::StartedBy startedBy = DownloadRules::StartedBy::page;
    };
    struct Running {
        std::string url;
        DownloadRules::StartedBy startedBy = DownloadRules::StartedBy::page;
        std::optional<std::filesystem::path> path;
    };

    // Reports the failure and shows its alert, or counts it while an alert is up.
    void tell(const LoadError& error);
    void alertAnswered();

    Services services_;
    std::deque<Expected> expected_;
    std::deque<Navigation> navigating_;
    std::map<std::uint64_t, Running> running_;
    bool alertUp_ = false;
    // Failures while the alert was up, and the latest of them.
    std::int64_t untold_ = 0;
    LoadError latestUntold_;

    WeakPtrFactory<PageDownloads> weak_{this}; // last
};

} // namespace pelloro
