// The page-version updater: it notices a new deployment of the service's web application and reloads
// the inbox page at a moment that cannot disturb the user, then checks that the new version took.
//
// It asks the service for the live version (GET api/version on the app's HTTP client, 15 s, no cache)
// every hour, after waking from sleep, when the connection comes back and when the panel is hidden,
// with gaps between asks (PageUpdate::shouldAsk); asks the page which version it runs, where it is and
// whether the user is writing (the page-state script); and lets PageUpdate::decide choose. A reload is
// confirmed when the page next finishes loading, and looked at once more after 8 s when it did not
// take; a version is reloaded at most twice.
//
//   PageVersionUpdater updater(web, model, {...}, {.base = base, .script = pageStateJs});
//   updater.check(PageUpdate::Moment::hidden);
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/WebController.h"
#include "PelloroCore/PageUpdate.h"
#include "Platform/HttpClient.h"
#include "Platform/MainQueue.h"
#include "Platform/Subscription.h"
#include "Platform/WakeMonitor.h"
#include "Platform/WeakPtr.h"
#include "Platform/WebView.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelloro {

class PageVersionUpdater final : public PageUpdater {
public:
    // What the updater needs of the web controller that owns it.
    struct Page {
        WebView& view;
        std::function<bool()> online;
        std::function<void()> reload;
        // The main frame shows one of the app's addresses.
        std::function<bool()> showsApp;
    };
    struct Services {
        MainQueue& queue;
        HttpClient& http;
        WakeMonitor& wake;
        Reporter& reporter;
    };
    struct Settings {
        std::string base;
        // PageState.js; none when the app does not have it.
        std::optional<std::string> script;
    };

    static constexpr Seconds requestTimeout{15};

    PageVersionUpdater(Page page, AppModel& model, Services services, Settings settings);
    PageVersionUpdater(const PageVersionUpdater&) = delete;
    PageVersionUpdater& operator=(const PageVersionUpdater&) = delete;

    // One version check, if nothing stands in its way.
    void check(PageUpdate::Moment moment);
    // The page finished loading: confirms a reload under way.
    void pageLoaded();

    void pageState(std::function<void(std::optional<PageUpdate::PageState>)> answer) override;

    bool asking() const { return asking_; }
    bool pending() const { return pending_.has_value(); }

private:
    // The reload under way, waiting for its confirmation.
    struct Pending {
        std::string live;
        std::string from;
        PageUpdate::Moment moment;
        std::int64_t tries = 0;
        Seconds started{};
        // A confirmation of this reload is under way.
        bool confirming = false;
    };

    void liveVersion(PageUpdate::Moment moment, std::function<void(std::optional<std::string>)> answer);
    void answered(PageUpdate::Moment moment, HttpResult result,
                  const std::function<void(std::optional<std::string>)>& answer);
    void decide(const PageUpdate::PageState& page, const std::string& live, PageUpdate::Moment moment,
                std::int64_t tries);
    void confirm(std::optional<PageUpdate::PageState> page);
    void lookAgain();
    bool quiet() const;

    Page page_;
    AppModel& model_;
    Services services_;
    Settings settings_;
    std::optional<Seconds> lastAsked_;
    bool asking_ = false;
    std::optional<Pending> pending_;
    std::optional<std::string> waitingFor_;
    HttpTask request_;
    TimerHandle hourly_;
    TimerHandle secondLook_;
    Subscription wake_;

    // The reload under way: a newer reload calls off what an older one left waiting (its confirmation,
    // its second look).
    WeakPtrFactory<PageVersionUpdater> reloadAttempt_{this};
    WeakPtrFactory<PageVersionUpdater> weak_{this}; // last
};

} // namespace pelloro
