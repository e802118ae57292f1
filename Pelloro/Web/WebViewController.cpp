/*
 * Turns a web view's callbacks into page state in the model and answers to the view. A load arms a
 * timeout and ends in finished() or failed(); a failure may schedule a retry, and the end of the
 * page's process goes through its own count and back-off, both leading back to startLoad().
 * Navigations and responses first get an answer, then carryOut() does whatever belongs outside the
 * view. Two addresses are kept apart throughout: the one the view reports now, and the last
 * committed one, on which trust in dialogs and downloads rests.
 */
#include "Pelloro/Web/WebViewController.h"

#include "Pelloro/Web/PageLoading.h"
#include "Pelloro/Web/PageStyle.h"
#include "PelloroCore/LinkPolicy.h"
#include "PelloroCore/LogText.h"
#include "Platform/Log.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cmath>
#include <set>

namespace pelloro {

namespace {

// PageNews.js reads its news from `news`; WebKitGTK passes no arrays into a function, so the list
// travels as JSON text.
constexpr std::string_view newsPrelude = "const news = JSON.parse(newsJson);\n";

// Gives an empty string for text that doesn't parse as a full URI: "about:blank" gives "about",
// while a bare "/inbox" has no scheme and gives "".
std::string schemeOf(std::string_view url) {
    const auto parsed = boost::urls::parse_uri(url);
    return parsed ? std::string(parsed->scheme()) : std::string();
}

// For log lines, so path and query are left out. An address without an authority falls back to its
// scheme: "about:blank" gives "about".
std::string hostOf(const std::optional<std::string>& url) {
    if (!url)
        return "(none)";
    const auto parsed = boost::urls::parse_uri(*url);
    return parsed && parsed->has_authority() ? std::string(parsed->host()) : schemeOf(*url);
}

} // namespace

// Members are initialised in the order the header declares them, not the order written here:
// `inbox_` must stay before `lastAsked_`, which copies it, and `view_` before `downloads_`, which
// keeps a reference to the view.
WebViewController::WebViewController(AppModel& model, std::unique_ptr<WebView> view, Services services,
                                     Settings settings)
    : model_(model), view_(std::move(view)), services_(services), settings_(std::move(settings)),
      inbox_(settings_.base + "/inbox"), lastAsked_(inbox_),
      downloads_(
          {.queue = services.queue, .reporter = services.reporter, .files = services.files, .view = *view_}) {
    // Seeded before the subscription below, because connectionChanged() compares each new value
    // with this one to find the moment the network returns.
    online_ = services_.network.online();
    model_.online.set(online_);
    view_->setZoom(settings_.zoom);
    connectView();
    // Member subscriptions: their callbacks may hold `this`.
    network_ = services_.network.onChange([this](bool online) { connectionChanged(online); });
    // Either flag can bring the page to the front, so both lead to the same check, which takes up
    // a crash recovery that was waiting for the page to be seen.
    following_.push_back(model_.panelVisible.observe([this] { frontChanged(); }));
    following_.push_back(model_.fullScreenInFront.observe([this] { frontChanged(); }));
    // The updater gets functions rather than values, so it reads the connection and the page as
    // they are when it asks. It refers to the view, and being declared after `view_` it is
    // destroyed first.
    updater_ = std::make_unique<PageVersionUpdater>(
        PageVersionUpdater::Page{.view = *view_,
                                 .online = [this] { return online_; },
                                 .reload = [this] { reload(); },
                                 .showsApp = [this] { return appAddress().has_value(); }},
        model_,
        PageVersionUpdater::Services{.queue = services_.queue,
                                     .http = services_.http,
                                     .wake = services_.wake,
                                     .reporter = services_.reporter},
        PageVersionUpdater::Settings{.base = settings_.base, .script = settings_.pageState});
}

WebViewController::~WebViewController() = default;

// The view may call back while it goes, after the rest of the controller: every callback holds the
// controller weakly.
void WebViewController::connectView() {
    // `weak_` is the last member and so the first destroyed: by the time `view_` goes, this
    // pointer already gives null and the callbacks do nothing or give their refusal.
    const auto weak = weak_.get();
    auto& view = *view_;
    view.onLoadFinished = bindWeak(weak, &WebViewController::finished);
    view.onLoadFailed = weakly(weak, [](WebViewController& self, LoadError error) { self.failed(error); });
    view.onLoadCommitted = bindWeak(weak, &WebViewController::committed);
    view.onProcessEnded =
        weakly(weak, [](WebViewController& self, std::string reason) { self.processEnded(reason); });
    // Callbacks that carry an `answer` are written out in full because they must answer even when
    // the controller is gone; here that answer is cancel.
    view.onNavigationAction = [weak](NavigationAction action, std::function<void(ActionPolicy)> answer) {
        if (auto* self = weak.get())
            self->decideAction(action, answer);
        else
            answer(ActionPolicy::cancel);
    };
    view.onNavigationResponse = [weak](NavigationResponse response,
                                       std::function<void(ResponsePolicy)> answer) {
        if (auto* self = weak.get())
            self->decideResponse(response, answer);
        else
            answer(ResponsePolicy::cancel);
    };
    // The link is stored with its time, for decideAction() to match with the navigation that
    // follows.
    view.onFrameLink = weakly(weak, [](WebViewController& self, FrameLink link) {
        self.links_.add(std::move(link), self.services_.queue.now());
    });
    // Fresh input from the user lets carryOut() open one more outside page.
    view.onUserInput = weakly(weak, [](WebViewController& self) { self.gestureSpent_ = false; });
    view.onFrameRefusal = weakly(weak, [](WebViewController& self, FrameRefusal refusal) {
        self.logFromPage("frame refused", "a frame of " + LogText::quoted(refusal.frame.host) +
                                              " was refused: " + LogText::quoted(refusal.what));
    });
    view.onDownloadStarted =
        weakly(weak, [](WebViewController& self, DownloadStart start) { self.downloads_.started(start); });
    view.onDownloadDestination = [weak](std::uint64_t id,
                                        std::string suggested) -> std::optional<std::filesystem::path> {
        auto* self = weak.get();
        return self ? self->downloads_.destination(id, suggested) : std::nullopt;
    };
    view.onDownloadFinished =
        weakly(weak, [](WebViewController& self, std::uint64_t id) { self.downloads_.finished(id); });
    view.onDownloadFailed = weakly(weak, [](WebViewController& self, std::uint64_t id, LoadError error) {
        self.downloads_.failed(id, error);
    });
    view.onDialog = [weak](PageDialog dialog, std::function<void(PageDialogAnswer)> answer) {
        if (auto* self = weak.get())
            self->dialog(std::move(dialog), std::move(answer));
        else
            answer(PageDialogAnswer::cancelled());
    };
    view.onFileChooser =
        [weak](FileChoice choice,
               std::function<void(std::optional<std::vector<std::filesystem::path>>)> answer) {
            if (auto* self = weak.get())
                self->chooseFiles(std::move(choice), std::move(answer));
            else
                answer(std::nullopt);
        };
}

// --- Loading -------------------------------------------------------------------------------------------

void WebViewController::load(const std::string& address) {
    startLoad(address, address);
}

// Loads one address but remembers another: `page` is what pageURL() and a retry go by, so the
// sign-in address is used once and kept nowhere here.
void WebViewController::loadSignIn(const std::string& address, const std::string& page) {
    startLoad(address, page);
}

// Every fresh load goes through here. It also ends a crash recovery that was waiting, so the
// delayed reload can't start a second load on top of this one.
void WebViewController::startLoad(const std::string& address, const std::string& kept) {
    lastAsked_ = kept;
    retryTarget_ = kept;
    started_ = services_.queue.now();
    model_.nextRetry.set(std::nullopt);
    recovering_ = false;
    crashReload_.cancel();
    // A page that is already ready stays ready while the new address loads, and `reloading` says
    // so instead. From any other state the page turns to loading and `reloading` is false, which
    // is why the state is set first and read after.
    if (model_.page.get().state != AppModel::Page::State::ready)
        model_.page.set(AppModel::Page::loading());
    model_.reloading.set(model_.page.get().state == AppModel::Page::State::ready);
    // Armed before the view is told to load: if the view called back from inside load(), a timer
    // armed afterwards would be left running for a load already over.
    watchLoad();
    view_->load(address);
}

void WebViewController::watchLoad() {
    // A member handle: the watchdog may hold `this`.
    loadTimeout_ = services_.queue.after(PageLoading::loadTimeout, [this] {
        Log::web.info("the page took too long to load: stopped");
        // The timeout is handled before the stop, so its own error sets the page state and the
        // retry before stopping can make the view report anything.
        failed(PageLoading::timedOut());
        view_->stop();
    });
}

// A ready page is reloaded in place, whatever address it shows. In any other state there may be no
// document worth reloading, so a fresh load of retryAddress() is made instead.
void WebViewController::reload() {
    if (view_->address() && model_.page.get().state == AppModel::Page::State::ready) {
        // An in-place reload leaves `retryTarget_` alone. After a finished load that is empty, so
        // a failed reload is retried at the app page shown, or at the inbox.
        started_ = services_.queue.now();
        model_.nextRetry.set(std::nullopt);
        model_.reloading.set(true);
        watchLoad();
        view_->reload();
        return;
    }
    const auto target = retryAddress();
    startLoad(target, target);
}

std::string WebViewController::retryAddress() const {
    if (retryTarget_)
        return *retryTarget_;
    return appAddress().value_or(inbox_);
}

// An address outside the app is dropped silently. load() makes no such check, so addresses of
// unknown origin should come in through here.
void WebViewController::open(const std::string& address) {
    if (LinkPolicy::isApp(address, settings_.base))
        load(address);
}

// Resolves `path` against the base by the usual URI rules. A reference that names its own host
// replaces the base's, which is why the result still passes through open(). Text that doesn't
// parse does nothing.
void WebViewController::openPath(const std::string& path) {
    const auto base = boost::urls::parse_uri(settings_.base);
    const auto reference = boost::urls::parse_uri_reference(path);
    if (!base || !reference)
        return;
    boost::urls::url resolved;
    if (!boost::urls::resolve(*base, *reference, resolved))
        return;
    open(std::string(resolved.buffer()));
}

// The live address counts only when the page is ready and is one of the app's. While loading,
// after a failure or on a foreign page, the answer is the last address asked for, which starts as
// the inbox, so there is always a value.
std::optional<std::string> WebViewController::pageURL() const {
    if (model_.page.get().state == AppModel::Page::State::ready)
        if (auto app = appAddress())
            return app;
    return lastAsked_;
}

std::optional<std::string> WebViewController::currentAddress() const {
    return view_->address();
}

std::optional<std::string> WebViewController::appAddress() const {
    auto address = view_->address();
    if (address && LinkPolicy::isApp(*address, settings_.base))
        return address;
    return std::nullopt;
}

// Goes by the last committed document, where appAddress() asks the view for its current address;
// the two can differ during a navigation. False until a first commit.
bool WebViewController::showsApp() const {
    return committed_ && LinkPolicy::isApp(*committed_, settings_.base);
}

bool WebViewController::inFront() const {
    return model_.panelVisible.get() || model_.fullScreenInFront.get();
}

// A loading page is not out, so neither a late retry nor the network's return restarts a load
// already under way.
bool WebViewController::pageOut() const {
    const auto state = model_.page.get().state;
    return state == AppModel::Page::State::offline || state == AppModel::Page::State::failed;
}

void WebViewController::committed(std::string url) {
    committed_ = std::move(url);
    downloads_.committed();
}

// Clears all traces of earlier failures, so the next failure starts the back-off from 0 again. The
// crash count is not cleared here.
void WebViewController::finished() {
    loadTimeout_.cancel();
    retry_.cancel();
    retryTarget_.reset();
    model_.page.set(AppModel::Page::ready());
    model_.reloading.set(false);
    model_.nextRetry.set(std::nullopt);
    model_.loadError.set(std::nullopt);
    retries_ = 0;
    // Loading alone doesn't end a crash series: a page that loads and then crashes would reset the
    // count each time and never reach the limit. It has to stay up for `crashCalm`, 60 seconds,
    // first.
    if (crashes_ > 0)
        crashCalm_ = services_.queue.after(crashCalm, [this] { crashes_ = 0; });
    // Reported once in the controller's life. The time runs from the latest load or reload, not
    // from the first attempt, and is rounded down: 1.2345 s is logged as 1234 ms.
    if (started_ && !firstLoadReported_) {
        firstLoadReported_ = true;
        const auto elapsed = services_.queue.now() - *started_;
        const auto ms = static_cast<std::int64_t>(std::floor(elapsed.count() * 1000));
        Log::web.info("first load in " + std::to_string(ms) + " ms");
        services_.reporter.step("page loaded", {{"ms", ms}});
    }
    updater_->pageLoaded();
    services_.reporter.flush(Seconds(3));
}

void WebViewController::failed(const LoadError& error) {
    // An ignored failure changes nothing: the page state stays and the load timeout keeps running.
    if (error.kind == LoadError::Kind::ignored)
        return;
    loadTimeout_.cancel();
    model_.reloading.set(false);
    // `retries_` is passed before it is raised, so the first failure after a finished load asks
    // for the delay of retry 0.
    const auto outcome = PageLoading::afterFailure(
        {.kind = error.kind, .online = online_, .retries = retries_, .inFront = inFront()},
        settings_.serviceHost);
    model_.loadError.set(PageLoading::describe(error));
    model_.page.set(outcome.page);
    // A failure put down to being offline is only a warning; any other is reported as an error.
    if (outcome.report) {
        if (outcome.offline)
            services_.reporter.warn("page didn't load", PageLoading::reportError(error), {{"offline", true}});
        else
            services_.reporter.error("page didn't load", PageLoading::reportError(error),
                                     {{"offline", false}});
    }
    if (!outcome.retryIn)
        return;
    // A member handle: the retry may hold `this`.
    retry_ = services_.queue.after(*outcome.retryIn, [this] {
        // Checked again when the timer fires, since by then the page may have gone out of sight or
        // another load may have begun.
        if (inFront() && pageOut())
            reload();
    });
    retries_ += 1;
    // The timer counts the delay itself; the model gets the same moment as a wall-clock date.
    model_.nextRetry.set(services_.queue.wallNow() +
                         std::chrono::duration_cast<Date::duration>(*outcome.retryIn));
}

// Drops the pending retry and its announced date together, so the model doesn't promise a retry
// that won't come. `retries_` is kept, so a later failure goes on with the back-off where it was.
void WebViewController::panelHidden() {
    retry_.cancel();
    model_.nextRetry.set(std::nullopt);
    updater_->check(PageUpdate::Moment::hidden);
}

void WebViewController::connectionChanged(bool online) {
    const bool was = online_;
    online_ = online;
    model_.online.set(online);
    // Only the step from offline to online goes further. A repeated "online" would otherwise
    // reload a failed page each time it came.
    if (!online || was)
        return;
    // Unlike a timed retry, this reload doesn't ask whether the page is in front.
    if (pageOut()) {
        Log::web.info("connection back: reloading");
        reload();
    } else {
        updater_->check(PageUpdate::Moment::online);
    }
}

// --- The page's process -------------------------------------------------------------------------------

void WebViewController::processEnded(const std::string& reason) {
    services_.reporter.error("page process ended", std::nullopt,
                             {{"visible", inFront()}, {"fullScreen", model_.fullScreen.get()}});
    Log::web.error("the page's process ended (" + reason + ")");
    // These timers belong to the page that has just gone. The calm timer matters most: left
    // running, it could reset the count in the middle of a crash series.
    loadTimeout_.cancel();
    retry_.cancel();
    crashCalm_.cancel();
    crashes_ += 1;
    model_.reloading.set(false);
    // With the limit at 5, crashes 1 to 5 are recovered from and the sixth ends here. The count
    // stays, so if the user reloads and the page crashes again before a calm spell, it fails at
    // once.
    if (crashes_ > mostCrashReloads) {
        // A page that takes its process down on every load would otherwise be loaded forever.
        recovering_ = false;
        crashReload_.cancel();
        model_.nextRetry.set(std::nullopt);
        model_.loadError.set("The page's process ended " + std::to_string(crashes_) + " times in a row.");
        model_.page.set(AppModel::Page::failed(PageLoading::unavailableMessage(settings_.serviceHost)));
        return;
    }
    // Leaving `ready` makes the recovery show as a loading page, and makes a reload() asked for
    // during the wait start a fresh load.
    model_.page.set(AppModel::Page::loading());
    // One crash is recovered from at once; only a page that keeps crashing waits, with the back-off.
    if (crashes_ == 1) {
        const auto target = retryAddress();
        startLoad(target, target);
        return;
    }
    // The first crash has returned above, so the second waits retryDelay(0), the third
    // retryDelay(1) and the fifth retryDelay(3).
    const auto delay = PageLoading::retryDelay(crashes_ - 2);
    recovering_ = true;
    crashReloadDue_ = services_.queue.now() + delay;
    crashReload_ = services_.queue.after(delay, [this] { recoverWhenInFront(); });
    // Out of sight no date is given, because the recovery then waits for the page to be seen and
    // not just for the clock.
    model_.nextRetry.set(inFront() ? std::optional<Date>(services_.queue.wallNow() +
                                                         std::chrono::duration_cast<Date::duration>(delay))
                                   : std::nullopt);
}

// Needs both the delay to be over and the page in front, and is called when either changes. With a
// 4 s delay, a page shown after 2 s is loaded by the timer at 4 s; one shown after 10 s is loaded
// by frontChanged(). startLoad() clears `recovering_`, so it happens once.
void WebViewController::recoverWhenInFront() {
    if (!recovering_ || !inFront() || (crashReloadDue_ && services_.queue.now() < *crashReloadDue_))
        return;
    const auto target = retryAddress();
    startLoad(target, target);
}

void WebViewController::frontChanged() {
    if (recovering_)
        recoverWhenInFront();
}

// --- Style and news -----------------------------------------------------------------------------------

void WebViewController::setTopInset(double points) {
    topInset_ = points;
    applyTopInset();
}

void WebViewController::applyTopInset() {
    // The literal is built on the first call and kept, so a missing style sheet is reported once
    // and not on every inset change.
    if (!styleLiteral_) {
        if (!settings_.pageStyle && !styleMissingReported_) {
            styleMissingReported_ = true;
            Log::app.error("PageStyle.css is missing from the app");
            services_.reporter.error("page style missing");
        }
        styleLiteral_ = PageStyle::literal(settings_.pageStyle);
    }
    // The inset is worked out from the zoom at this moment. setZoom() doesn't redo it, so call
    // this again after a zoom change.
    view_->setStyleScript(PageStyle::script(*styleLiteral_, PageStyle::inset(topInset_, view_->zoom())));
}

double WebViewController::zoom() const {
    return view_->zoom();
}

void WebViewController::setZoom(double zoom) {
    view_->setZoom(zoom);
}

NativeView& WebViewController::view() {
    return view_->view();
}

void WebViewController::editingCommand(const std::string& command) {
    view_->editingCommand(command);
}

void WebViewController::tell(std::vector<PageNews> news, std::function<void(PageNews::Opened)> answer) {
    // Being ready isn't enough, since a page outside the app can be ready too; news is handed only
    // to the app's own.
    if (news.empty() || model_.page.get().state != AppModel::Page::State::ready || !appAddress()) {
        answer(PageNews::Opened::notHere);
        return;
    }
    if (!settings_.pageNews) {
        services_.reporter.error("page news script missing");
        answer(PageNews::Opened::notHere);
        return;
    }
    // The set sorts the kinds and drops repeats for the report: pieces of kinds b, a and b give
    // "a,b" with a count of 3.
    std::set<std::string> kinds;
    for (const auto& piece : news)
        kinds.insert(std::string(PageNews::rawValue(piece.kind)));
    std::string kindList;
    for (const auto& kind : kinds)
        kindList += (kindList.empty() ? "" : ",") + kind;
    const auto count = static_cast<std::int64_t>(news.size());
    // Bytes that aren't valid UTF-8 are replaced in the JSON; with the library's default handling
    // dump() would throw on them.
    view_->callFunction(
        std::string(newsPrelude) + *settings_.pageNews,
        {{"newsJson", PageNews::scriptArgument(news)["news"].dump(-1, ' ', false,
                                                                  nlohmann::json::error_handler_t::replace)}},
        [weak = weak_.get(), answer = std::move(answer), kindList, count](ScriptResult result) {
            // The caller gets its answer even if the controller has gone meanwhile; only the
            // report needs `self`.
            if (const auto* error = std::get_if<ScriptError>(&result)) {
                if (auto* self = weak.get())
                    self->services_.reporter.warn("page news not told",
                                                  ReportError{.domain = error->domain,
                                                              .code = error->code,
                                                              .message = error->message,
                                                              .underlying = std::nullopt},
                                                  {{"kinds", kindList}, {"count", count}});
                answer(PageNews::Opened::notHere);
                return;
            }
            answer(PageNews::Opened::fromAnswer(std::string_view(std::get<std::string>(result))));
        });
}

// --- Navigation -----------------------------------------------------------------------------------------

void WebViewController::decideAction(const NavigationAction& action,
                                     const std::function<void(ActionPolicy)>& answer) {
    if (action.url.empty()) {
        answer(ActionPolicy::cancel);
        return;
    }
    const auto link = links_.take(action.url, services_.queue.now());
    // Only a user's click in the service's page starts the downloads that may be opened afterwards;
    // the user's click anywhere else, a file shown in its folder.
    using StartedBy = DownloadRules::StartedBy;
    // A matched link outside the app's page counts as the user's only when the view also reports a
    // gesture; otherwise the page itself is taken as the starter.
    const auto startedBy = link && showsApp()   ? StartedBy::userInServicePage
                           : action.userGesture ? StartedBy::userElsewhere
                                                : StartedBy::page;
    // A link marked as a download skips the navigation rules. The expectation is recorded before
    // the answer, because the answer may start the download.
    if (!action.newWindow && link && link->download) {
        downloads_.expect({action.url}, startedBy);
        answer(ActionPolicy::download);
        return;
    }
    const auto decision = NavigationRules::forAction(action, settings_.base, link);
    if (!action.newWindow) {
        // A navigation that stays is recorded as well, since its response may still turn into a
        // download and decideResponse() then asks who started it. A redirect passes no starter of
        // its own.
        if (decision == LinkDecision::download)
            downloads_.expect({action.url}, startedBy);
        else if (decision == LinkDecision::stay && action.redirect)
            downloads_.redirected(action.url);
        else if (decision == LinkDecision::stay)
            downloads_.navigating(action.url, startedBy);
        answer(NavigationRules::policy(decision));
        carryOut(decision, action.url);
        return;
    }
    // No new window is ever made: the request is carried out here, or not at all.
    answer(ActionPolicy::cancel);
    switch (decision) {
    // The page meant for a new window replaces the one shown. It goes straight to the view, so
    // `lastAsked_`, the retry address and the load timeout are untouched.
    case LinkDecision::stay:
        view_->load(action.url);
        break;
    case LinkDecision::download:
        // A blank window has nothing to download.
        if (schemeOf(action.url) != "about") {
            downloads_.expect({action.url}, startedBy);
            view_->download(action.url);
        }
        break;
    default:
        carryOut(decision, action.url);
        break;
    }
}

void WebViewController::decideResponse(const NavigationResponse& response,
                                       const std::function<void(ResponsePolicy)>& answer) {
    const auto decision = NavigationRules::forResponse(response, settings_.base);
    // A server error is only reported here; what happens to the response is still up to the
    // policy.
    if (decision.serverError)
        services_.reporter.warn("page answered " + std::to_string(*decision.serverError), std::nullopt,
                                {{"status", *decision.serverError}});
    if (decision.policy == ResponsePolicy::download) {
        // The response, not the navigation, tells the frame: a click of the service's page that
        // loads into a frame of it is the user's, but not in the service's page.
        auto startedBy = downloads_.navigatedBy(response.requestUrl, response.url);
        if (startedBy == DownloadRules::StartedBy::userInServicePage && !(response.mainFrame && showsApp()))
            startedBy = DownloadRules::StartedBy::userElsewhere;
        // Both addresses are handed over, since after a redirect the one asked for and the one
        // that answered differ.
        downloads_.expect({response.requestUrl, response.url}, startedBy);
    }
    answer(decision.policy);
    if (decision.instead)
        carryOut(*decision.instead, response.url);
}

// Does only what the view can't do by itself. For stay, download and ignore there is nothing left
// to do here.
void WebViewController::carryOut(LinkDecision decision, const std::string& url) {
    switch (decision) {
    case LinkDecision::openOutside:
        // However many windows a page's script asks for, one gesture of the user's opens one page.
        if (gestureSpent_) {
            logFromPage("outside page refused",
                        "outside page refused: the user's gesture opened one already (" +
                            LogText::quoted(schemeOf(url)) + ")");
            break;
        }
        gestureSpent_ = true;
        openOutside(url);
        break;
    case LinkDecision::signInWithGoogle:
        // Called through a copy, so the handler may clear or replace `onGoogleSignIn` while it
        // runs. With no handler set, the sign-in opens outside.
        if (auto signIn = onGoogleSignIn)
            signIn(url);
        else
            openOutside(url);
        break;
    case LinkDecision::stay:
    case LinkDecision::download:
    case LinkDecision::ignore:
        break;
    }
}

// The result may come after the controller has gone, hence the weak pointer. Only the scheme is
// kept for the report, not the address.
void WebViewController::openOutside(const std::string& url) {
    services_.launcher.open(url, [weak = weak_.get(), scheme = schemeOf(url)](bool opened) {
        if (auto* self = weak.get(); self && !opened)
            self->services_.reporter.warn("link didn't open", std::nullopt, {{"scheme", scheme}});
    });
}

// A page decides how often these lines come: each kind is written at most once a minute.
void WebViewController::logFromPage(std::string_view kind, const std::string& line) {
    // No value means the line is held back. Otherwise the value is how many were held back before
    // it: 0 writes the plain line, 3 adds "(3 more since the last)".
    if (const auto heldBack = pageLog_.pass(kind, services_.queue.now()))
        Log::web.notice(*heldBack ? line + " (" + std::to_string(*heldBack) + " more since the last)" : line);
}

// --- Dialogs --------------------------------------------------------------------------------------------

void WebViewController::dialog(PageDialog dialog, std::function<void(PageDialogAnswer)> answer) {
    // Leaving the page is the app's call (a reload for a new version, a sign-in): never asked.
    if (dialog.kind == PageDialog::Kind::beforeUnload) {
        answer({.confirmed = true, .text = std::nullopt});
        return;
    }
    // Judged by the committed document. The refusal is answered at once, so the page isn't left
    // waiting for a dialog that never shows.
    if (!showsApp()) {
        logFromPage("page dialog refused",
                    "page dialog refused: " + std::string(PageDialog::nameOf(dialog.kind)) + " from " +
                        LogText::quoted(hostOf(committed_)));
        answer(PageDialogAnswer::cancelled());
        return;
    }
    view_->present(std::move(dialog), std::move(answer));
}

// Follows the same rule as dialog(): a page outside the app gets no chooser, and the answer is the
// one for no files chosen.
void WebViewController::chooseFiles(
    FileChoice choice, std::function<void(std::optional<std::vector<std::filesystem::path>>)> answer) {
    if (!showsApp()) {
        logFromPage("file chooser refused",
                    "file chooser refused for " + LogText::quoted(hostOf(committed_)));
        answer(std::nullopt);
        return;
    }
    view_->chooseFiles(std::move(choice), std::move(answer));
}

} // namespace pelloro
