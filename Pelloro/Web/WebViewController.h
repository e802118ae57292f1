// The web controller: the one web view that shows the service's web inbox, and every decision about
// it. It loads and reloads the page and keeps its state in the model (`page`, `reloading`,
// `nextRetry`, `loadError`, `online`), tells a failure of the network from one of the service, retries
// with a back-off while the page is in front, reloads when the network returns, recovers from a crash
// of the page's process, styles the page, tells it news, decides every navigation, response and new
// window, handles downloads and the page's dialogs, and owns the page-version updater.
//
//   auto web = std::make_unique<WebViewController>(model, std::make_unique<WebKitPageView>(...),
//                                                  services, settings);
//   web->setTopInset(32);
//   web->load(base + "/inbox");
//
// Fixes over the plain behaviour, each for a fault: a retry after a failed `load(X)` loads X again; a
// sign-in address with secrets is never what a retry or the browser gets (`loadSignIn`); load errors
// and reports carry no query of any address; every load and in-place reload is stopped after
// `PageLoading::loadTimeout`; a single crash reloads at once, but a repeated one waits with the retry
// back-off (and while the page is out of sight), and a page that crashes on every load ends as failed
// after `mostCrashReloads`; dialogs and file choosers are shown only for the service's own page; what
// a page makes the log say is quoted, cut short and written at most once a minute per kind; however
// many windows a page asks for, one gesture of the user's in the view opens one outside page.
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/NavigationRules.h"
#include "Pelloro/Web/PageDownloads.h"
#include "Pelloro/Web/PageVersionUpdater.h"
#include "Pelloro/Web/RateLimit.h"
#include "Pelloro/Web/WebController.h"
#include "Platform/DownloadedFiles.h"
#include "Platform/HttpClient.h"
#include "Platform/MainQueue.h"
#include "Platform/NetworkMonitor.h"
#include "Platform/Subscription.h"
#include "Platform/UriLauncher.h"
#include "Platform/WakeMonitor.h"
#include "Platform/WeakPtr.h"
#include "Platform/WebView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

class WebViewController final : public WebController {
public:
    struct Services {
        MainQueue& queue;
        // The page version's requests.
        HttpClient& http;
        NetworkMonitor& network;
        WakeMonitor& wake;
        Reporter& reporter;
        // Outside links.
        UriLauncher& launcher;
        DownloadedFiles& files;
    };
    struct Settings {
        // The service's base address, no trailing "/".
        std::string base;
        // Its bare host, for the failure message.
        std::string serviceHost;
        // The page zoom to start with (PageZoom::fromStored).
        double zoom = 1.0;
        // The page resources; none when the app does not have them.
        std::optional<std::string> pageStyle;
        std::optional<std::string> pageNews;
        std::optional<std::string> pageState;
    };

    // Crashes of the page's process in a row after which the page waits for the user.
    static constexpr int mostCrashReloads = 5;
    // A page that stays up this long after loading ends a crash series.
    static constexpr Seconds crashCalm{60};
    // What a page makes the log say (refusals of its frames and dialogs) is written this often at most.
    static constexpr Seconds pageLogGap{60};

    WebViewController(AppModel& model, std::unique_ptr<WebView> view, Services services, Settings settings);
    ~WebViewController() override;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    void load(const std::string& address) override;
    void loadSignIn(const std::string& address, const std::string& page) override;
    void reload() override;
    void tell(std::vector<PageNews> news, std::function<void(PageNews::Opened)> answer) override;
    void open(const std::string& address) override;
    void openPath(const std::string& path) override;
    std::optional<std::string> pageURL() const override;
    std::optional<std::string> currentAddress() const override;
    PageUpdater* updater() override { return updater_.get(); }
    void applyTopInset() override;
    void setTopInset(double points) override;
    void panelHidden() override;
    NativeView& view() override;
    WebView& webView() override { return *view_; }
    double zoom() const override;
    void setZoom(double zoom) override;
    void editingCommand(const std::string& command) override;

    PageVersionUpdater& versionUpdater() { return *updater_; }
    bool online() const { return online_; }
    // The main frame's address when it is one of the app's.
    std::optional<std::string> appAddress() const;
    std::int64_t retries() const { return retries_; }

private:
    void startLoad(const std::string& address, const std::string& kept);
    // Stops the load under way when it has not finished within `PageLoading::loadTimeout`.
    void watchLoad();
    // What a retry or a recovery loads: the address of a load that failed, else the app's page shown,
    // else the inbox.
    std::string retryAddress() const;
    void finished();
    void failed(const LoadError& error);
    void committed(std::string url);
    void retryLater();
    void connectionChanged(bool online);
    void processEnded(const std::string& reason);
    void recoverWhenInFront();
    void frontChanged();
    bool inFront() const;
    bool pageOut() const;
    // The document the main frame shows is one of the app's.
    bool showsApp() const;

    void decideAction(const NavigationAction& action, const std::function<void(ActionPolicy)>& answer);
    void decideResponse(const NavigationResponse& response,
                        const std::function<void(ResponsePolicy)>& answer);
    void carryOut(LinkDecision decision, const std::string& url);
    void openOutside(const std::string& url);
    void dialog(PageDialog dialog, std::function<void(PageDialogAnswer)> answer);
    void chooseFiles(FileChoice choice,
                     std::function<void(std::optional<std::vector<std::filesystem::path>>)> answer);
    void connectView();
    void logFromPage(std::string_view kind, const std::string& line);

    AppModel& model_;
    std::unique_ptr<WebView> view_;
    Services services_;
    Settings settings_;
    std::string inbox_;
    std::optional<Seconds> started_;
    bool firstLoadReported_ = false;
    bool online_ = true;
    TimerHandle retry_;
    std::int64_t retries_ = 0;
    std::string lastAsked_;
    // The address of a load that has not finished yet: what a retry loads.
    std::optional<std::string> retryTarget_;
    TimerHandle loadTimeout_;
    double topInset_ = 0;
    std::optional<std::string> styleLiteral_;
    bool styleMissingReported_ = false;
    std::optional<std::string> committed_;
    NavigationRules::RecentLinks links_;
    RateLimit pageLog_{pageLogGap};
    // An outside page was opened since the user's last input in the view.
    bool gestureSpent_ = false;
    PageDownloads downloads_;
    int crashes_ = 0;
    std::optional<Seconds> crashReloadDue_;
    bool recovering_ = false;
    TimerHandle crashReload_;
    TimerHandle crashCalm_;
    std::vector<Subscription> following_;
    Subscription network_;
    std::unique_ptr<PageVersionUpdater> updater_;

    WeakPtrFactory<WebViewController> weak_{this}; // last
};

} // namespace pelloro
