// The self-update: keeps the running copy of Pelloro current from the update feed on the download
// host.
//
// The launch makes one updater and starts it after the launch report. It checks the feed a minute
// after start, every six hours and on waking, and when the user asks. A newer build that this copy
// can replace is downloaded, checked (SHA-256 against the feed, unpacked beside the running bundle,
// signature, identifier, build) and staged; it goes in place when the user has left the machine
// alone for ten minutes with the panel hidden and the page not busy, on Restart to Update, or at
// quit. Everything the user sees is `AppModel::update`.
//
//   auto updater = std::make_unique<Updater>(settings, Updater::Services{.queue = queue, ..., .model =
//   model}); updater->start(); updater->check(AppUpdate::Reason::asked); // Check for Updates
//   ...on quit: updater->quitting();
//
// The app delegate owns it alone, through its `SelfUpdater` face; its deferred work holds it weakly.
//
// Threading: the updater lives on the main thread; its slow work (hashing, unpacking, checking) runs
// through MainQueue::background and comes back there.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Staging/PrivateFolder.h"
#include "Pelloro/Staging/UpdateError.h"
#include "Pelloro/Update/SelfUpdater.h"
#include "Pelloro/Update/UpdateStaging.h"
#include "PelloroCore/AppUpdate.h"
#include "PelloroCore/ReportEvent.h"
#include "PelloroCore/UpdateFeed.h"
#include "Platform/ArchiveUnpacker.h"
#include "Platform/BundleSignature.h"
#include "Platform/HttpClient.h"
#include "Platform/IdleTime.h"
#include "Platform/MainQueue.h"
#include "Platform/SettingsStore.h"
#include "Platform/Subscription.h"
#include "Platform/WakeMonitor.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class Updater final : public SelfUpdater {
public:
    // Where the feed and the archives come from: the build's download host over https, or a
    // development host that the configuration allowed to speak plain http (loopback only).
    struct Site {
        std::string scheme{"https"};
        std::string host{AppUpdate::host};
        std::optional<std::uint16_t> port{};
        bool allowHttp = false;

        // The scheme actually used: http only when allowed.
        std::string effectiveScheme() const { return allowHttp && scheme == "http" ? "http" : "https"; }
        // scheme://host[:port]/mac/latest.json
        std::string feedURL() const;
    };

    // What the updater needs to know about this copy; the launch fills it from the configuration.
    struct Settings {
        std::string version;                         // "1.4"
        std::string build;                           // "57", as the bundle says
        std::string os;                              // the running system's version, dotted
        std::string userAgent{};                     // empty: "PelloroMac/VERSION (BUILD)"
        std::filesystem::path bundle;                // the running "Pelloro.app" folder
        std::optional<std::string> bundleIdentifier; // the running bundle's
        Site site{};
        std::string serviceDomain{};             // named in the message after a failed install
        std::filesystem::path home{};            // whose Applications folder counts
        std::filesystem::path temporaryFolder{}; // empty: the system's
        BundleSignature::Requirement requirement = BundleSignature::Requirement::builtIn();
    };

    // Asks the page whether the user is busy in it; answers none when the page can't be asked. May
    // answer later, or never.
    using PageBusy = std::function<void(std::function<void(std::optional<bool>)>)>;
    using Relaunch =
        std::function<void(const std::filesystem::path&, const std::vector<std::string>&, bool inBackground)>;

    struct Services {
        MainQueue& queue;
        HttpClient& http;
        WakeMonitor& wake;
        SettingsStore& settings;
        IdleTime& idle;
        AppModel& model;
        Reporter& reporter;
        // Unpacks and checks downloaded copies, on worker threads.
        const ArchiveUnpacker& unpacker;
        const BundleSignature& signature;
        // Starts the installed copy once this process has ended (see Install/Relaunch.h).
        Relaunch relaunch;
        PageBusy pageBusy{};
        // Whether a full-screen window (ours or another app's) is in front; empty: only ours counts.
        std::function<bool()> fullScreenInFront{};
        // Asks the application to quit, after a relaunch has been arranged.
        std::function<void()> terminate{};
    };

    // The verified new version waiting to be installed, with the private folder that holds it.
    struct Staged {
        UpdateFeed feed;
        std::filesystem::path app;
        Staging::PrivateFolder folder;
    };

    Updater(Settings settings, Services services);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Reports how the last update went, then schedules the first check, the six-hourly one and the
    // check on wake. Once; nothing in a copy that doesn't update itself.
    void start() override;
    // Asks for a feed check; does nothing while one or a download runs, and only `asked` checks run
    // while something is staged.
    void check(AppUpdate::Reason reason) override;
    // Puts the staged version in place. `reopen`: relaunch it ("--show" after "restart", else
    // "--background") and quit.
    void install(const std::string& how, bool reopen) override;
    // Restart to Update: install what is staged at once, else ask for a check.
    void restartToUpdate();
    // The application is quitting: a staged version shown as ready goes in place without a relaunch.
    void quitting() override;

    const std::optional<Staged>& staged() const { return staged_; }
    bool hasStaged() const override { return staged_.has_value(); }
    // The address of the archive of the version found that this copy can't put in place itself (the
    // `manual` state), on the download host the feed came from; none before such a version is found.
    std::optional<std::string> manualDownload() const override { return manualDownload_; }

private:
    struct CheckFailure {
        bool offline = false;
        std::optional<UpdateError> update; // a feed or server failure
        ReportError report;
    };
    struct VerifyOutcome {
        std::optional<UpdateStaging::StagedCopy> copy;
        std::exception_ptr error;
    };

    void fetchFeed(AppUpdate::Reason reason);
    void feedArrived(AppUpdate::Reason reason, HttpResult result);
    void handle(const UpdateFeed& feed, AppUpdate::Reason reason);
    void handleCheckFailure(const CheckFailure& failure, AppUpdate::Reason reason);
    void fetchUpdate(const UpdateFeed& feed);
    void publishProgress();
    // Ends the download under way, if any: its request, its timers and its file.
    void stopDownload();
    void downloaded(const UpdateFeed& feed, DownloadResult result, Seconds started);
    void downloadFailed(const UpdateFeed& feed, bool offline, const ReportError& error, int status);
    void verified(const UpdateFeed& feed, VerifyOutcome outcome, Seconds started);
    void refused(const UpdateFeed& feed, const ReportError& error);
    void waitForMoment();
    void tryInstallingBySelf();
    void pageAnswered(std::optional<bool> busy);
    void finishInstall(const std::string& how, bool reopen, std::exception_ptr recheck);
    void reportLastUpdate();

    bool pageOnScreen() const;
    double idleSeconds() const;
    std::string runningVersionText() const;
    std::string userAgent() const;
    AppUpdate::Site coreSite() const;
    // After a failure: the staged version stays offered; otherwise the failure text shows.
    void showFailure(const std::string& message);

    Settings settings_;
    Services services_;

    std::optional<Seconds> lastChecked_; // on the monotonic clock: a changed wall clock moves nothing
    bool checking_ = false;
    std::optional<HttpTask> download_;
    TimerHandle progressTimer_;
    TimerHandle downloadDeadline_;
    TimerHandle timer_;
    TimerHandle installTimer_;
    Subscription wake_;
    std::optional<std::int64_t> foundBuild_;
    std::optional<Staged> staged_;
    std::optional<std::string> manualDownload_;

    TimerHandle firstCheck_;
    HttpTask feedRequest_;
    std::optional<UpdateStaging::DownloadFile> downloadFile_;
    std::uint64_t received_ = 0;
    std::optional<std::uint64_t> total_;
    bool verifying_ = false;  // a downloaded archive is being checked
    bool installing_ = false; // the staged copy is being checked once more before it goes in place
    bool started_ = false;

    WeakPtrFactory<Updater> weak_{this}; // last
};

} // namespace pelloro
