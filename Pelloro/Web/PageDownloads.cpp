#include "Pelloro/Web/PageDownloads.h"

#include "Pelloro/Web/DownloadRules.h"
#include "Pelloro/Web/PageLoading.h"
#include "Platform/Log.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace pelloro {

void PageDownloads::expect(std::vector<std::string> urls, bool userStarted) {
    expected_.push_back({std::move(urls), userStarted});
    while (expected_.size() > mostExpected)
        expected_.pop_front();
}

void PageDownloads::started(const DownloadStart& start) {
    Running download{.url = start.url, .userStarted = false, .path = std::nullopt};
    const auto match = std::ranges::find_if(expected_, [&](const Expected& expected) {
        return std::ranges::find(expected.urls, start.url) != expected.urls.end();
    });
    if (match != expected_.end()) {
        download.userStarted = match->userStarted;
        expected_.erase(match);
    }
    running_.insert_or_assign(start.id, std::move(download));
}

std::optional<std::filesystem::path> PageDownloads::destination(std::uint64_t id,
                                                                const std::string& suggested) {
    const auto folder = services_.files.folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        Log::web.error("no Downloads folder at " + folder.string() + ": " + error.message());
        return std::nullopt;
    }
    std::set<std::filesystem::path> taken;
    for (const auto& [other, download] : running_)
        if (download.path)
            taken.insert(*download.path);
    // A dangling link counts as taken too: the file would be written where it points.
    const auto exists = [](const std::filesystem::path& path) {
        std::error_code ignored;
        return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
    };
    auto path = DownloadRules::destination(folder, DownloadRules::safeName(suggested), exists, taken);
    auto& download = running_[id];
    download.path = path;
    return path;
}

void PageDownloads::finished(std::uint64_t id) {
    const auto found = running_.find(id);
    if (found == running_.end())
        return;
    const auto download = std::move(found->second);
    running_.erase(found);
    if (!download.path)
        return;
    const auto& path = *download.path;
    services_.reporter.step("file downloaded", {{"type", DownloadRules::type(path)}});
    switch (DownloadRules::afterFinish(download.userStarted, services_.files.canBeExecuted(path))) {
    case DownloadRules::AfterFinish::open:
        services_.files.open(path);
        break;
    case DownloadRules::AfterFinish::reveal:
        Log::web.info("downloaded " + path.filename().string() + ": it can run, so it is shown, not opened");
        services_.files.reveal(path);
        break;
    case DownloadRules::AfterFinish::keep:
        Log::web.notice("downloaded " + path.filename().string() +
                        ": saved, not opened (not started by the user in the service's page)");
        break;
    }
}

void PageDownloads::failed(std::uint64_t id, const LoadError& error) {
    running_.erase(id);
    services_.reporter.warn("download failed", PageLoading::reportError(error));
    // The alert waits for the user; the view's report of the failure does not.
    services_.queue.post(weakly(weak_.get(), [detail = Log::redact(error.description)](PageDownloads& self) {
        self.services_.view.present({.kind = PageDialog::Kind::alert,
                                     .message = std::string(failedMessage),
                                     .defaultText = {},
                                     .detail = detail},
                                    [](PageDialogAnswer) {});
    }));
}

} // namespace pelloro
