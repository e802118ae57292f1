/*
 * Follows a download from the request behind it to a file that is opened, shown or just kept. Who
 * started it is held in `expected_` until `started` matches the address and moves it to
 * `running_`, where the entry stays under its id until the download finishes or fails. For one id
 * the order is `started`, `destination`, then `finished` or `failed`. `navigating_` is a separate
 * list: what `navigatedBy` finds there reaches a download only if the caller passes it to
 * `expect`.
 */
#include "Pelloro/Web/PageDownloads.h"

#include "Pelloro/Web/PageLoading.h"
#include "Platform/Log.h"

#include <algorithm>
#include <ranges>
#include <set>
#include <system_error>
#include <variant>

namespace pelloro {

namespace {

LoadError errorOf(const std::error_code& error) {
    return {.kind = LoadError::Kind::other,
            .domain = error.category().name(),
            .code = error.value(),
            .description = error.message()};
}

// What is at `path`, without following a link: a dangling one counts as taken too, since the file
// would be written where it points.
DownloadRules::Look look(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // Tested before `error`, because a missing file may set `error` as well, and here that is the
    // good case: the name is free.
    if (status.type() == std::filesystem::file_type::not_found)
        return {.exists = false, .error = {}};
    // A failed look gives `exists` false with `error` set, so the error must be read before
    // `exists` is believed.
    return {.exists = !error, .error = error};
}

// `url` without its fragment, which no request carries.
std::string_view requested(std::string_view url) {
    // "/a.pdf#p2" gives "/a.pdf". Without a '#', `find` returns `npos` and the whole address
    // stays. The result points into the caller's string and must not outlive it.
    return url.substr(0, url.find('#'));
}

} // namespace

// The page's own navigations are left out because a missing entry already reads as the page in
// `navigatedBy`, and storing them would push the user's out of the 16 places.
void PageDownloads::navigating(const std::string& url, DownloadRules::StartedBy startedBy) {
    if (startedBy == DownloadRules::StartedBy::page)
        return;
    navigating_.push_back({url, startedBy});
    while (navigating_.size() > mostExpected)
        navigating_.pop_front();
}

void PageDownloads::redirected(const std::string& url) {
    // The new address is added beside the old one, with the same starter, so the response can be
    // matched by either.
    if (!navigating_.empty())
        navigating(url, navigating_.back().startedBy);
}

DownloadRules::StartedBy PageDownloads::navigatedBy(const std::string& requestUrl, const std::string& url) {
    // Searched from the newest back, so when one address was told twice the latest navigation
    // decides.
    const auto match =
        std::ranges::find_if(navigating_ | std::views::reverse, [&](const Navigation& navigation) {
            const auto address = requested(navigation.url);
            return address == requested(requestUrl) || address == requested(url);
        });
    if (match == navigating_.rend())
        return DownloadRules::StartedBy::page;
    const auto startedBy = match->startedBy;
    // A reverse iterator's `base()` is one element further on, hence the `next`. With three
    // entries and a match on the last, `match.base()` is the end, while `next(match).base()` is
    // that last entry.
    navigating_.erase(std::next(match).base());
    return startedBy;
}

void PageDownloads::expect(std::vector<std::string> urls, DownloadRules::StartedBy startedBy) {
    expected_.push_back({std::move(urls), startedBy});
    while (expected_.size() > mostExpected)
        expected_.pop_front();
}

void PageDownloads::started(const DownloadStart& start) {
    Running download{.url = start.url, .startedBy = DownloadRules::StartedBy::page, .path = std::nullopt};
    // Searched from the oldest on, so two requests for one address are matched in the order they
    // were made. The match is then erased: one request vouches for one download.
    const auto match = std::ranges::find_if(expected_, [&](const Expected& expected) {
        return std::ranges::find(expected.urls, start.url) != expected.urls.end();
    });
    if (match != expected_.end()) {
        download.startedBy = match->startedBy;
        expected_.erase(match);
    }
    // A reused id replaces the old entry, including its path.
    running_.insert_or_assign(start.id, std::move(download));
}

std::optional<std::filesystem::path> PageDownloads::destination(std::uint64_t id,
                                                                const std::string& suggested) {
    const auto folder = services_.files.folder();
    const auto limit = services_.files.nameLimit();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Paths already given to running downloads count as taken, though their files may not be on
    // disk yet. Otherwise two downloads named "report.pdf" at the same moment could both get that
    // path.
    std::set<std::filesystem::path> taken;
    for (const auto& [other, download] : running_)
        if (download.path)
            taken.insert(*download.path);
    // A folder that could not be made skips the search for a name, and its error joins the same
    // variant, so both kinds of failure are handled once below.
    const auto found = error ? std::variant<std::filesystem::path, std::error_code>(error)
                             : DownloadRules::destination(folder, DownloadRules::safeName(suggested, limit),
                                                          limit, look, taken);
    if (const auto* failure = std::get_if<std::error_code>(&found)) {
        Log::web.error("no place in " + folder.string() + " for a download: " + failure->message());
        // Removed before the failure is told, so a later `failed` for this id finds nothing and
        // the user is not told twice.
        running_.erase(id);
        tell(errorOf(*failure));
        return std::nullopt;
    }
    const auto& path = std::get<std::filesystem::path>(found);
    // For an id that `started` never saw, this creates an entry whose starter is the page, the
    // most careful default.
    running_[id].path = path;
    return path;
}

void PageDownloads::finished(std::uint64_t id) {
    const auto found = running_.find(id);
    if (found == running_.end())
        return;
    // Moved out before the entry goes, since `path` below refers into this local copy. From here
    // the path no longer counts as given out.
    const auto download = std::move(found->second);
    running_.erase(found);
    if (!download.path)
        return;
    const auto& path = *download.path;
    services_.reporter.step("file downloaded", {{"type", DownloadRules::type(path)}});
    // The starter alone does not decide: whether the file can be executed is asked of the saved
    // file itself.
    switch (DownloadRules::afterFinish(download.startedBy, services_.files.canBeExecuted(path))) {
    case DownloadRules::AfterFinish::open:
        services_.files.open(path);
        break;
    case DownloadRules::AfterFinish::reveal:
        Log::web.info("downloaded " + path.filename().string() +
                      ": shown, not opened (it can run, or was not started in the service's page)");
        services_.files.reveal(path);
        break;
    case DownloadRules::AfterFinish::keep:
        Log::web.notice("downloaded " + path.filename().string() +
                        ": saved, not opened (not started by the user)");
        break;
    }
}

void PageDownloads::failed(std::uint64_t id, const LoadError& error) {
    if (running_.erase(id) == 0)
        return;
    tell(error);
}

void PageDownloads::tell(const LoadError& error) {
    if (alertUp_) {
        untold_ += 1;
        latestUntold_ = error;
        return;
    }
    services_.reporter.warn("download failed", PageLoading::reportError(error));
    // Set before the alert is posted, so a second failure in the same turn is already counted and
    // does not post another.
    alertUp_ = true;
    // The alert waits for the user; the view's report of the failure does not.
    services_.queue.post(weakly(weak_.get(), [detail = Log::redact(error.description)](PageDownloads& self) {
        // The detail was redacted and copied when the task was made, because `error` may be gone
        // by now. The answer can come much later still, so it gets a weak pointer of its own.
        self.services_.view.present({.kind = PageDialog::Kind::alert,
                                     .message = std::string(failedMessage),
                                     .defaultText = {},
                                     .detail = detail},
                                    weakly(self.weak_.get(), [](PageDownloads& downloads, PageDialogAnswer) {
                                        downloads.alertAnswered();
                                    }));
    }));
}

// With one failure in the alert and three more behind it, this sends one report with "more" 3 and
// the error of the last. Those three get no alert; the next new failure does.
void PageDownloads::alertAnswered() {
    alertUp_ = false;
    if (untold_ == 0)
        return;
    Log::web.notice(std::to_string(untold_) + " more downloads failed while the alert was up");
    services_.reporter.warn("download failed", PageLoading::reportError(latestUntold_), {{"more", untold_}});
    untold_ = 0;
}

} // namespace pelloro
