// The updater's controller: the check schedule, the feed and its verdict, the download, the staging,
// the install and the report after the relaunch.
#include "Pelloro/Update/Updater.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Update/UpdateInstall.h"
#include "PelloroCore/ReportEvent.h"
#include "PelloroCore/Version.h"
#include "Platform/Log.h"

#include <algorithm>
#include <boost/url/url.hpp>
#include <cmath>
#include <variant>

namespace pelloro {

namespace fs = std::filesystem;
using AppUpdate::Reason;

namespace {

constexpr std::string_view testBuildText = "This test build doesn’t update itself.";
constexpr std::string_view offlineText = "No connection. Pelloro looks again when you’re back online.";
constexpr std::string_view checkFailedText =
    "Pelloro couldn’t check for a new version. It tries again by itself.";
constexpr std::string_view downloadFailedText =
    "The new version didn’t download. Pelloro tries again by itself.";
constexpr std::string_view refusedText =
    "The new version didn’t pass Pelloro’s checks, so it wasn’t installed.";

// The feed gets one short limit, while the archive's limit counts the silence between bytes. The
// length of a whole download is bounded separately by `downloadDeadline_`.
constexpr Seconds feedTimeout{20};
constexpr Seconds downloadTimeout{60};
constexpr Seconds progressEvery{0.25};
// A feed is a few hundred bytes; a host that sends more is not serving a feed.
constexpr std::uint64_t feedLimit = 1024 * 1024;

// A point on the monotonic clock in the shape the core's schedule rule takes.
Date monotonicDate(Seconds at) {
    // The result is no calendar date. It means something only beside another value made the same
    // way, as check() does with the last check and now.
    return Date(std::chrono::duration_cast<std::chrono::microseconds>(at));
}

ReportError httpError(const HttpFailure& failure) {
    // The report's number is the enumerator's position, so reordering `HttpFailure::Kind` changes
    // what is reported. The text code built from rawValue doesn't depend on that order.
    return ReportError{"pelloro.http." + std::string(rawValue(failure.kind)),
                       static_cast<std::int64_t>(failure.kind), failure.message, std::nullopt};
}

// No connection rather than a fault worth reporting: the host couldn't be reached, or went silent
// (a time-out is how a network that went away mid-request usually shows).
bool isOffline(const HttpFailure& failure) {
    // Callers log these two kinds without sending a report. Every other kind goes to the reporter.
    return failure.kind == HttpFailure::Kind::unreachable || failure.kind == HttpFailure::Kind::timedOut;
}

ReportError updateError(const UpdateError& error) {
    // Wrapping the value in its exception sends it through the same conversion as caught
    // exceptions, so both reach the reporter in one form.
    return ReportError::from(UpdateException(error));
}

} // namespace

// --- Site --------------------------------------------------------------------------------------------

std::string Updater::Site::feedURL() const {
    boost::urls::url url;
    // The scheme is taken after the `allowHttp` rule: "http" with `allowHttp` false still gives an
    // https address.
    url.set_scheme(effectiveScheme());
    // Boost.URL throws when the host has broken percent-encoding, and fetchFeed catches that.
    // Another caller has to be ready for it too.
    url.set_encoded_host(host);
    if (port)
        url.set_port_number(*port);
    url.set_encoded_path("/mac/latest.json");
    return std::string(url.buffer());
}

// --- Life --------------------------------------------------------------------------------------------

Updater::Updater(Settings settings, Services services)
    : settings_(std::move(settings)), services_(std::move(services)) {
    // The folder is settled once here, so fetchUpdate can use it without looking again. The
    // error_code form keeps a failed lookup from throwing out of the constructor.
    if (settings_.temporaryFolder.empty()) {
        std::error_code error;
        settings_.temporaryFolder = fs::temp_directory_path(error);
        if (error)
            settings_.temporaryFolder = "/tmp";
    }
}

// Members go in reverse order of declaration, so `weak_` goes first and weakly held work finds no
// updater from then on. The timer and request callbacks that capture plain `this` depend on their
// handles being members; don't let those handles outlive the updater.
Updater::~Updater() = default;

void Updater::start() {
    if (!AppUpdate::enabled(settings_.bundleIdentifier) || started_)
        return;
    started_ = true;
    // This comes before anything is scheduled: it reads and removes the record of the last
    // install, and a new install would write over it.
    reportLastUpdate();
    // One factory serves the three triggers, so launch, timer and wake all enter through check()
    // and its guards and differ only in the reason.
    auto checkFor = [weak = weak_.get()](Reason reason) {
        return weakly(weak, [reason](Updater& self) { self.check(reason); });
    };
    firstCheck_ = services_.queue.after(AppUpdate::firstCheckAfter, checkFor(Reason::launch));
    timer_ = services_.queue.every(AppUpdate::every, checkFor(Reason::timer));
    wake_ = services_.wake.onWake(checkFor(Reason::wake));
}

// --- Checks -----------------------------------------------------------------------------------------

void Updater::check(Reason reason) {
    // start() schedules nothing in such a build, but the user can still ask for a check directly.
    // Only that request gets an answer on screen.
    if (!AppUpdate::enabled(settings_.bundleIdentifier)) {
        if (reason == Reason::asked)
            services_.model.update.set(AppModel::Update::failed(std::string(testBuildText)));
        return;
    }
    // The four flags cover the path from the feed request to the last check before an install.
    // There is one slot for the download file, the counters and the request, so a second run would
    // overwrite the first.
    if (checking_ || download_ || verifying_ || installing_)
        return;
    // Scheduled checks rest while a version waits. A check the user asks for still runs and may
    // replace it: with 58 staged, a feed naming 59 starts a download.
    if (staged_ && reason != Reason::asked)
        return;
    const auto now = services_.queue.now();
    // `lastChecked_` moves only when a usable feed arrives, so a failed check doesn't count as the
    // previous one. Before the first success the rule is given none.
    if (!AppUpdate::shouldCheck(reason,
                                lastChecked_ ? std::optional(monotonicDate(*lastChecked_)) : std::nullopt,
                                monotonicDate(now)))
        return;
    // This has to precede fetchFeed, which can fail before it returns and clears the flag itself.
    // Set afterwards, the flag would stay true and block later checks.
    checking_ = true;
    // With a version staged the state stays as it is, because quitting() installs only what the
    // model shows as ready.
    if (reason == Reason::asked && !staged_)
        services_.model.update.set(AppModel::Update::checking());
    fetchFeed(reason);
}

void Updater::fetchFeed(Reason reason) {
    HttpRequest request;
    try {
        request.url = settings_.site.feedURL();
    } catch (const std::exception& e) {
        // A download host the configuration spelled wrong: a failed check, not a crash.
        handleCheckFailure({false, std::nullopt, ReportError::from(e)}, reason);
        checking_ = false;
        return;
    }
    // No cache of ours exists; this keeps one on the way (a proxy) from answering for the host.
    request.headers = {{"User-Agent", userAgent()}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    request.timeout = feedTimeout;
    request.maxBodyBytes = feedLimit;
    // The callback holds plain `this`, so the request's handle is kept in a member for as long as
    // the answer is awaited.
    feedRequest_ = services_.http.send(
        std::move(request), [this, reason](HttpResult result) { feedArrived(reason, std::move(result)); });
}

void Updater::feedArrived(Reason reason, HttpResult result) {
    // Exactly one of the two is filled by the time the branches end. The code below relies on that
    // when it dereferences `failure` without a test.
    std::optional<UpdateFeed> feed;
    std::optional<CheckFailure> failure;
    if (const auto* answer = std::get_if<HttpResponse>(&result)) {
        // Only 200 carries a feed. Any other answer, even a 204, is a server failure and its body
        // isn't decoded.
        if (answer->status != 200) {
            auto error = UpdateError::server(answer->status, settings_.site.host);
            failure = CheckFailure{false, error, updateError(error)};
        } else {
            try {
                feed = UpdateFeed::decode(answer->body);
                // A feed can decode well and still be turned down here, where it is judged against
                // the host and scheme this copy uses. Nothing in it is acted on before that.
                if (auto problem = AppUpdate::problem(*feed, coreSite())) {
                    feed.reset();
                    auto error = UpdateError::feed(*problem);
                    failure = CheckFailure{false, error, updateError(error)};
                }
            } catch (const std::exception& e) {
                // The exception may come after `feed` was filled, for example from the judgement
                // above. Clearing it keeps a half-judged feed from being handled.
                feed.reset();
                auto error = UpdateError::feed(e.what());
                failure = CheckFailure{false, error, updateError(error)};
            }
        }
    } else {
        const auto& http = std::get<HttpFailure>(result);
        failure = CheckFailure{isOffline(http), std::nullopt, httpError(http)};
    }
    if (feed) {
        lastChecked_ = services_.queue.now();
        handle(*feed, reason);
    } else {
        handleCheckFailure(*failure, reason);
    }
    // The flag falls only after the feed is handled. By then a download that started has set
    // `download_`, so check() sees the work as busy without a gap.
    checking_ = false;
}

void Updater::handle(const UpdateFeed& feed, Reason reason) {
    const auto feedText = AppUpdate::versionText(feed.version, feed.build);
    // The build is kept as text in the settings and is compared as a number. As text, "100" would
    // sort before "57".
    const auto running = Version::number(settings_.build);
    const auto verdict = AppUpdate::verdict(feed, running, Version::read(settings_.os));
    switch (verdict.kind) {
    case AppUpdate::Verdict::Kind::upToDate:
        // A staged version stays on offer whatever the feed says now. Writing "up to date" over it
        // would also stop quitting() from installing it.
        if (!staged_)
            services_.model.update.set(AppModel::Update::upToDate(services_.queue.wallNow()));
        Log::app.info("update: up to date (" + std::to_string(running) + ", live " +
                      std::to_string(feed.build) + ")");
        return;
    case AppUpdate::Verdict::Kind::needsNewerSystem:
        if (!staged_)
            services_.model.update.set(AppModel::Update::upToDate(services_.queue.wallNow()));
        // `foundBuild_` holds the last build reported, so a feed that names build 58 on ten checks
        // running gives one step, and 59 gives another. The branch for newer builds shares it.
        if (foundBuild_ != feed.build) {
            foundBuild_ = feed.build;
            services_.reporter.step(
                "update needs newer macOS",
                {{"to", feedText}, {"needs", verdict.minimumSystemVersion}, {"os", settings_.os}});
        }
        return;
    case AppUpdate::Verdict::Kind::newer:
        break;
    }
    if (foundBuild_ != feed.build) {
        foundBuild_ = feed.build;
        services_.reporter.step("update found", {{"from", runningVersionText()},
                                                 {"to", feedText},
                                                 {"moment", std::string(AppUpdate::rawValue(reason))}});
    }
    // The build is already on disk, so the offer is put back without a second download. A
    // different newer build goes on to fetchUpdate, and the staged one stays until the new one is
    // verified.
    if (staged_ && staged_->feed.build == feed.build) {
        services_.model.update.set(AppModel::Update::ready(feedText));
    } else if (UpdateInstall::canReplaceSelf(settings_.bundle, settings_.home)) {
        fetchUpdate(feed);
    } else {
        // The address is kept apart from the model's state, so manualDownload() can still give it
        // after a later check has changed what is shown.
        manualDownload_ = std::string(feed.zip.url.buffer());
        services_.model.update.set(AppModel::Update::manual(feedText));
        // The feed's text is the server's: a log line takes a bounded part of it.
        Log::app.info("update " + ReportEvent::cut(feedText) + " found; this copy can't replace itself");
    }
}

void Updater::handleCheckFailure(const CheckFailure& failure, Reason reason) {
    if (failure.offline) {
        Log::app.info("update check: no connection");
        // A scheduled check that finds no network leaves the model untouched, since nobody is
        // waiting for its answer.
        if (reason == Reason::asked)
            showFailure(std::string(offlineText));
        return;
    }
    // A wrong feed means the host answered with something unusable, so it is reported as an error
    // with the problem named. A bad status or a transport fault is only a warning.
    if (failure.update && std::holds_alternative<UpdateError::Feed>(failure.update->value))
        services_.reporter.error("update feed wrong", failure.report,
                                 {{"problem", std::get<UpdateError::Feed>(failure.update->value).problem}});
    else
        services_.reporter.warn("update check failed", failure.report,
                                {{"moment", std::string(AppUpdate::rawValue(reason))}});
    // Unlike a missing connection, this failure also shows after a scheduled check when nothing is
    // staged.
    if (reason == Reason::asked || !staged_)
        showFailure(std::string(checkFailedText));
}

void Updater::showFailure(const std::string& message) {
    // A failed check or download says nothing against the version already staged: it stays offered,
    // and stays what quitting installs.
    if (staged_)
        services_.model.update.set(
            AppModel::Update::ready(AppUpdate::versionText(staged_->feed.version, staged_->feed.build)));
    else
        services_.model.update.set(AppModel::Update::failed(message));
}

// --- Download and verification ----------------------------------------------------------------------

void Updater::fetchUpdate(const UpdateFeed& feed) {
    const auto feedText = AppUpdate::versionText(feed.version, feed.build);
    services_.model.update.set(AppModel::Update::downloading(feedText, 0.0));
    // The clock starts before the file is created and is read again in verified(), so the reported
    // time covers both the transfer and the checks.
    const auto started = services_.queue.now();
    try {
        // If no file can be made, the attempt ends before `download_` is set, so a later check
        // isn't held off.
        downloadFile_.emplace(UpdateStaging::DownloadFile::create(settings_.temporaryFolder));
    } catch (const std::system_error& e) {
        downloadFailed(feed, false, ReportError::from(e), 0);
        return;
    }
    // The counters still hold the previous download's numbers. The feed's size serves as the total
    // until the host gives its own, so progress has a divisor from the first bytes.
    received_ = 0;
    total_ = static_cast<std::uint64_t>(feed.zip.size);

    DownloadRequest request;
    request.url = std::string(feed.zip.url.buffer());
    request.headers = {{"User-Agent", userAgent()}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    // The request writes through a descriptor that `downloadFile_` owns, so the file must stay
    // open until the request has ended.
    request.target = downloadFile_->fd();
    request.timeout = downloadTimeout;
    // The feed names the archive's size: a host that sends more is cut off there.
    request.byteLimit = static_cast<std::uint64_t>(feed.zip.size);
    // The progress callback only stores numbers. publishProgress() reads them four times a second,
    // so the model isn't set for every chunk that arrives.
    download_ = services_.http.download(
        std::move(request),
        [this](std::uint64_t received, std::optional<std::uint64_t> total) {
            received_ = received;
            if (total)
                total_ = total;
        },
        [this, feed, started](DownloadResult result) { downloaded(feed, std::move(result), started); });
    progressTimer_ = services_.queue.every(progressEvery, [this] { publishProgress(); });
    // Bytes that keep trickling in never trip the client's time-out between bytes; this ends the whole,
    // so that a slow host cannot hold off every later check.
    const auto limit = AppUpdate::downloadTimeLimit(feed.zip.size);
    downloadDeadline_ = services_.queue.after(limit, [this, feed, limit] {
        stopDownload();
        // Offline is passed as false although the kind is `timedOut`, which isOffline() would take
        // for a lost network. A host that was still sending is reported, not just logged.
        downloadFailed(feed, false,
                       httpError({HttpFailure::Kind::timedOut,
                                  "not done within " + std::to_string(limit.count()) + " s"}),
                       0);
    });
}

void Updater::stopDownload() {
    // The request goes before the file, because it writes to the file's descriptor. install()
    // calls this with or without a download running, so each step has to accept having nothing to
    // end.
    download_.reset();
    progressTimer_.cancel();
    downloadDeadline_.cancel();
    downloadFile_.reset();
}

void Updater::publishProgress() {
    const auto& current = services_.model.update.get();
    // A tick that finds another state writes nothing. Otherwise it could put "downloading" back
    // over "ready" or "installing".
    if (!download_ || current.state != AppModel::Update::State::downloading)
        return;
    std::optional<double> fraction;
    if (total_ && *total_ > 0) {
        // 5 MB of 20 MB gives 0.25. If the host names a total smaller than what has arrived, the
        // clamp holds the value at 1. With a zero or unknown total the fraction stays empty.
        const double value = static_cast<double>(received_) / static_cast<double>(*total_);
        if (std::isfinite(value))
            fraction = std::clamp(value, 0.0, 1.0);
    }
    services_.model.update.set(AppModel::Update::downloading(current.version, fraction));
}

void Updater::downloaded(const UpdateFeed& feed, DownloadResult result, Seconds started) {
    // The file is taken out first because stopDownload() drops whatever `downloadFile_` holds, and
    // the archive is still needed. On the early returns below it goes with this local.
    auto file = std::move(downloadFile_);
    stopDownload();
    if (const auto* failure = std::get_if<HttpFailure>(&result)) {
        // Passing the feed's size means the content doesn't match the feed, so it is treated as a
        // refused version and not as a network failure.
        if (failure->kind == HttpFailure::Kind::tooLarge) {
            refused(feed, updateError(UpdateError::contents("the download is larger than the feed's " +
                                                            std::to_string(feed.zip.size) + " bytes")));
            return;
        }
        downloadFailed(feed, isOffline(*failure), httpError(*failure), 0);
        return;
    }
    const auto& response = std::get<DownloadResponse>(result);
    if (response.status != 200 || !file) {
        downloadFailed(feed, false, updateError(UpdateError::server(response.status, settings_.site.host)),
                       response.status);
        return;
    }
    // Writing is over, and the verification opens the archive by its path.
    file->close();
    // `download_` was cleared a few steps above, so this flag now keeps check() from starting a
    // second run.
    verifying_ = true;
    // The background work shares ownership of the archive, so the file lasts as long as the work
    // may read it, even if the updater goes away.
    auto archive = std::make_shared<UpdateStaging::DownloadFile>(std::move(*file));
    // The work gets copies of the settings and never touches the updater. The unpacker and the
    // signature checker are passed as pointers, so both must outlive it.
    services_.queue.background<VerifyOutcome>(
        [archive, feed, appName = settings_.bundle.filename().string(),
         parent = settings_.bundle.parent_path(), requirement = settings_.requirement,
         unpacker = &services_.unpacker, signature = &services_.signature]() -> VerifyOutcome {
            try {
                return {UpdateStaging::stage(archive->path(), feed, appName, parent, requirement, *unpacker,
                                             *signature),
                        {}};
            } catch (...) {
                // The exception is carried back as a value, because the report and the model
                // belong to the main thread. An outcome without a copy has its error set.
                return {std::nullopt, std::current_exception()};
            }
        },
        // Without the updater the copy is dropped here, and its folder with it.
        weakly(weak_.get(), [feed, started](Updater& self, VerifyOutcome outcome) {
            self.verified(feed, std::move(outcome), started);
        }));
}

// The text is shown in both cases, even for a download that a scheduled check began, because the
// user has already seen it in progress.
void Updater::downloadFailed(const UpdateFeed& feed, bool offline, const ReportError& error, int status) {
    if (offline)
        Log::app.info("update download: no connection");
    else
        services_.reporter.warn(
            "update download failed", error,
            {{"to", AppUpdate::versionText(feed.version, feed.build)}, {"status", status}});
    showFailure(std::string(downloadFailedText));
}

void Updater::refused(const UpdateFeed& feed, const ReportError& error) {
    services_.reporter.error("update refused", error,
                             {{"to", AppUpdate::versionText(feed.version, feed.build)}});
    showFailure(std::string(refusedText));
}

void Updater::verified(const UpdateFeed& feed, VerifyOutcome outcome, Seconds started) {
    // This is cleared before the outcome is looked at, so a refused archive doesn't block later
    // checks.
    verifying_ = false;
    if (!outcome.copy) {
        refused(feed, ReportError::from(outcome.error));
        return;
    }
    const auto feedText = AppUpdate::versionText(feed.version, feed.build);
    // Replacing an earlier staged version deletes that copy with its folder.
    staged_.emplace(Staged{feed, outcome.copy->app, std::move(outcome.copy->folder)});
    services_.model.update.set(AppModel::Update::ready(feedText));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(services_.queue.now() - started);
    services_.reporter.step("update downloaded", {{"to", feedText}, {"ms", ms.count()}});
    waitForMoment();
}

// --- Install ----------------------------------------------------------------------------------------

void Updater::waitForMoment() {
    // Assigning the handle replaces the timer of an earlier staged version. It keeps ticking
    // through refusals, so a bad moment just means another try at the next tick.
    installTimer_ = services_.queue.every(AppUpdate::installCheckEvery, [this] { tryInstallingBySelf(); });
}

bool Updater::pageOnScreen() const {
    // Calling an empty std::function throws, so it is tested first; without one, only the model's
    // own two flags count.
    const bool otherFullScreen = services_.fullScreenInFront && services_.fullScreenInFront();
    return services_.model.panelVisible.get() || services_.model.fullScreenInFront.get() || otherFullScreen;
}

double Updater::idleSeconds() const {
    // An unknown idle time counts as 0, as if the user were active, so the updater doesn't install
    // by itself on a guess.
    return services_.idle.idleSeconds().value_or(0);
}

void Updater::tryInstallingBySelf() {
    if (!staged_ || installing_)
        return;
    // These local tests come first so that the page isn't asked at every tick. The comparison is
    // strict: idle time equal to the limit is enough.
    if (pageOnScreen() || idleSeconds() < static_cast<double>(AppUpdate::idleToInstall.count()))
        return;
    // A page that isn't ready has nothing the user could be busy with, so the answer is given for
    // it and goes through the same final rule.
    if (services_.model.page.get().state != AppModel::Page::State::ready) {
        pageAnswered(false);
        return;
    }
    if (!services_.pageBusy)
        return; // a page that can't be asked never allows it
    // Later ticks may ask again while an answer is pending, so several answers can arrive.
    // pageAnswered() has to cope with each of them.
    services_.pageBusy(bindWeak(weak_.get(), &Updater::pageAnswered));
}

void Updater::pageAnswered(std::optional<bool> busy) {
    // A late answer may find the version installed already or a restart under way.
    if (!staged_ || installing_)
        return;
    // Everything but the staging is read again: the user may have come back while the page answered.
    if (AppUpdate::installBySelf(pageOnScreen(), idleSeconds(), busy))
        install("by itself", true);
}

void Updater::restartToUpdate() {
    // The word "restart" is more than a label: finishInstall compares it to choose how the new
    // copy opens.
    if (staged_)
        install("restart", true);
    else
        check(Reason::asked);
}

// With `reopen` the last check runs in the background and finishInstall follows later. Without it,
// everything is done before this returns, because the process is about to end.
void Updater::install(const std::string& how, bool reopen) {
    if (!staged_ || installing_)
        return;
    services_.model.update.set(
        AppModel::Update::installing(AppUpdate::versionText(staged_->feed.version, staged_->feed.build)));
    installTimer_.cancel();
    // A newer download still under way is abandoned: what is staged goes in place now.
    stopDownload();
    // The copy waited on disk, maybe for days: it is checked once more right before it goes in place.
    auto recheck = [app = staged_->app, appName = settings_.bundle.filename().string(), feed = staged_->feed,
                    requirement = settings_.requirement,
                    signature = &services_.signature]() -> std::exception_ptr {
        // A null pointer means the copy passed. Both paths hand this value to finishInstall, which
        // alone decides what happens to the copy.
        try {
            UpdateStaging::checkCopy(app, appName, feed, requirement, *signature);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    };
    if (!reopen) {
        finishInstall(how, reopen, recheck());
        return;
    }
    // While the check runs, this flag stops new feed checks and a second install. quitting()
    // clears it to take the work over.
    installing_ = true;
    services_.queue.background<std::exception_ptr>(
        recheck, weakly(weak_.get(), [how, app = staged_->app](Updater& self, std::exception_ptr error) {
            if (!self.installing_)
                return; // quitting installed it meanwhile
            self.installing_ = false;
            // The result speaks only for the copy that was checked. If another one is staged by
            // now, its path differs and this result is dropped.
            if (!self.staged_ || self.staged_->app != app)
                return;
            self.finishInstall(how, true, error);
        }));
}

// `staged_` must hold a version here, as it is read without a test; both callers make sure of
// that.
void Updater::finishInstall(const std::string& how, bool reopen, std::exception_ptr recheck) {
    // This is a copy on purpose: `staged_` is reset on every path below, while the feed's values
    // are still needed for the report and the record.
    const auto feed = staged_->feed;
    const auto feedText = AppUpdate::versionText(feed.version, feed.build);
    if (recheck) {
        services_.reporter.error("update refused", ReportError::from(recheck), {{"to", feedText}});
        // The copy is dropped, so it can't be offered again and scheduled checks resume. The
        // failure is set directly because showFailure() is meant for cases where a staged version
        // survives.
        staged_.reset();
        services_.model.update.set(AppModel::Update::failed(std::string(refusedText)));
        return;
    }
    try {
        UpdateInstall::replace(settings_.bundle, staged_->app);
    } catch (const std::exception& e) {
        services_.reporter.error("update install failed", ReportError::from(e),
                                 {{"to", feedText}, {"how", how}});
        // Letting go of the copy lets scheduled checks run again, since check() skips them while
        // something is staged.
        staged_.reset();
        services_.model.update.set(AppModel::Update::failed("Pelloro couldn’t put the new version in place. "
                                                            "Download it from " +
                                                            settings_.serviceDomain + "."));
        return;
    }
    // The record is written only once the new copy is in place, and before the process is asked to
    // quit. reportLastUpdate() reads it at the next start.
    SettingsKeys::updatingFrom.write(
        services_.settings,
        UpdateInstall::record(runningVersionText(), std::to_string(feed.build), feedText, how));
    // The staged spot now holds the old copy; it goes with its folder.
    staged_.reset();
    Log::app.info("update: " + ReportEvent::cut(feedText) + " in place (" + how + ")");
    if (!reopen)
        return;
    // After "restart" the new copy opens in front with "--show". After "by itself" it opens with
    // "--background", so it doesn't interrupt anyone.
    const bool restart = how == "restart";
    services_.relaunch(settings_.bundle, {restart ? "--show" : "--background"}, !restart);
    // Quitting comes back through quitting(), which finds `staged_` empty by now and does nothing
    // more.
    if (services_.terminate)
        services_.terminate();
}

// With 58 staged and 59 downloading, the state is "downloading" and 58 isn't installed at quit. If
// the download fails, showFailure() puts "ready" back and 58 goes in again.
void Updater::quitting() {
    // Only what the user was shown as ready goes in, not while a newer version downloads or is
    // checked; a restart already under way is finished now.
    if (!staged_ || (services_.model.update.get().state != AppModel::Update::State::ready && !installing_))
        return;
    // The staged version goes in place now, whether or not a restart's last check of it has come back.
    installing_ = false;
    // Passing false runs the check and the replacement before this returns. If the background
    // check reports later, it finds `installing_` false and leaves.
    install("quit", false);
}

void Updater::reportLastUpdate() {
    // There is an outcome only when an install left a record, so an ordinary start ends here.
    const auto outcome =
        UpdateInstall::outcome(SettingsKeys::updatingFrom.read(services_.settings), settings_.build);
    if (!outcome)
        return;
    // The record goes before the report, so each install is reported once and not at every start
    // after it.
    SettingsKeys::updatingFrom.remove(services_.settings);
    if (outcome->updated)
        services_.reporter.step("updated", outcome->props);
    else
        services_.reporter.error("update install failed",
                                 updateError(UpdateError::contents("opened as build " + settings_.build)),
                                 outcome->props);
}

// --- Small helpers ----------------------------------------------------------------------------------

std::string Updater::runningVersionText() const {
    // This uses the same format as the feed's version text, so the "from" and "to" values in a
    // report can be compared.
    return AppUpdate::versionText(settings_.version, Version::number(settings_.build));
}

std::string Updater::userAgent() const {
    if (!settings_.userAgent.empty())
        return settings_.userAgent;
    // Version "1.4" with build "57" gives "PelloroMac/1.4 (57)".
    return "PelloroMac/" + settings_.version + " (" + settings_.build + ")";
}

AppUpdate::Site Updater::coreSite() const {
    // The effective scheme is passed on, so a feed is judged by the scheme it was really fetched
    // with, not by the configured one.
    return AppUpdate::Site{settings_.site.effectiveScheme(), settings_.site.host, settings_.site.port};
}

} // namespace pelloro
