// Loading the page: the failure table, the retry series, the time-out, the retry target, the network
// coming back and the recovery from a crash of the page's process.
#include "Pelloro/Web/PageLoading.h"
#include "WebFixture.h"

#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = LoadError::Kind;
using State = AppModel::Page::State;

// Takes page loads through their stages by hand and checks what the model, the reports and the
// fake view show afterwards. A load starts through web, the test plays the engine with
// view().commit, finish, fail or endProcess, and queue.advance lets a retry or time-out fall due.
// The first two tests call PageLoading's functions directly; the others run the controller through
// WebFixture, where show() puts the panel in front, which decides whether a failed load gets a
// timed retry. Failures and crashes are counted as separate series. This table checks one failure
// per row, with the state, report and wait it leads to.
TEST(PageLoading, FailureTable) {
    struct Case {
        Kind kind;
        bool online;
        std::int64_t retries;
        bool inFront;
        State page;
        bool report;
        std::optional<double> retryIn;
    };
    // The wait starts at 5 seconds and doubles with each retry already made, up to 60: three
    // retries give 5 * 8 = 40, and four would give 80 and are cut to 60. A report is due when the
    // count is 0.
    const Case cases[] = {
        // The service failed while the network is there: "failed", reported only to start a series.
        {Kind::other, true, 0, true, State::failed, true, 5},
        {Kind::other, true, 1, true, State::failed, false, 10},
        {Kind::other, true, 3, true, State::failed, false, 40},
        {Kind::other, true, 4, true, State::failed, false, 60},
        {Kind::other, true, 9, true, State::failed, false, 60},
        // The network failed, or the monitor says it is gone, whatever the error.
        {Kind::offline, true, 0, true, State::offline, true, 5},
        {Kind::offline, false, 2, true, State::offline, false, 20},
        {Kind::other, false, 0, true, State::offline, true, 5},
        // Out of sight: no retry, and every failure is reported (the series never starts).
        {Kind::other, true, 0, false, State::failed, true, std::nullopt},
        {Kind::offline, true, 0, false, State::offline, true, std::nullopt},
        {Kind::offline, false, 2, false, State::offline, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto outcome = PageLoading::afterFailure(
            {.kind = c.kind, .online = c.online, .retries = c.retries, .inFront = c.inFront},
            "app.pelloro.example");
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " online " << c.online << " retries "
                                          << c.retries << " in front " << c.inFront);
        EXPECT_EQ(outcome.page.state, c.page);
        EXPECT_EQ(outcome.report, c.report);
        // The offline flag has to agree with the state shown, also where the error was of another
        // kind but the monitor says the network is gone.
        EXPECT_EQ(outcome.offline, c.page == State::offline);
        if (c.retryIn)
            EXPECT_EQ(outcome.retryIn, Seconds(*c.retryIn));
        else
            EXPECT_FALSE(outcome.retryIn);
    }
    // The message names the host it was given, so it fits whichever service the app is set to.
    EXPECT_EQ(PageLoading::afterFailure({}, "app.pelloro.example").page.message,
              "app.pelloro.example isn\u2019t answering right now.");
}

TEST(PageLoading, DescriptionsKeepNoQuery) {
    // The address carries a token and a proof in its query. Neither may reach the error kept in
    // the model or a report, so the text is cut at the question mark in both forms. The domain and
    // code are added in the described form alone.
    const LoadError error{Kind::other, "WebKitNetworkError", 399,
                          "Failed at https://app.pelloro.example/api/mac/google/finish?token=t&proof=p"};
    EXPECT_EQ(PageLoading::describe(error),
              "Failed at https://app.pelloro.example/api/mac/google/finish (WebKitNetworkError 399)");
    EXPECT_EQ(PageLoading::reportError(error).message,
              "Failed at https://app.pelloro.example/api/mac/google/finish");
}

// Adds nothing to WebFixture; it gives these tests their suite name.
class Loading : public WebFixture {};

// Which of the two happens depends on whether a page is ready: without one the state turns to
// loading, with one the state stays and the reloading flag is raised instead.
TEST_F(Loading, ALoadPutsThePageIntoLoadingOrKeepsAReadyPageShowing) {
    make();
    web->load(inbox);
    EXPECT_EQ(model.page.get().state, State::loading);
    EXPECT_FALSE(model.reloading.get());
    EXPECT_THAT(view().loads, ElementsAre(inbox));

    view().commit(inbox);
    view().finish();
    EXPECT_EQ(model.page.get().state, State::ready);
    // After a sign-in, say: the page stays and reloads under the strip's progress line.
    web->load(base + "/inbox/thread/2");
    EXPECT_EQ(model.page.get().state, State::ready);
    EXPECT_TRUE(model.reloading.get());
}

TEST_F(Loading, TheFirstFinishedLoadIsReportedOnceWithItsTime) {
    make();
    web->load(inbox);
    queue.advance(Seconds(0.25));
    view().commit(inbox);
    view().finish();
    ASSERT_EQ(reported.names(), std::vector<std::string>{"page loaded"});
    // The quarter of a second between load and finish is reported in milliseconds, as 250.
    EXPECT_EQ(reported.events()[0].props.at("ms"), ReportValue(250));

    // Three later finishes could each be taken for a first one: after an in-place reload and after
    // the reload that follows a crash. Neither may report the time again.
    web->reload();
    view().finish();
    view().endProcess();
    queue.advance(Seconds(5));
    view().finish();
    const auto names = reported.names();
    // Counts this one name, since the crash adds a report of its own to the list.
    EXPECT_EQ(std::count(names.begin(), names.end(), "page loaded"), 1);
}

TEST_F(Loading, AFailureInFrontRetriesAfter5102040And60SecondsAndReportsOnce) {
    show();
    make();
    web->load(inbox);
    std::vector<double> waits;
    for (int failure = 0; failure < 6; ++failure) {
        const auto loadsBefore = view().loads.size();
        view().fail(error(Kind::other));
        ASSERT_TRUE(model.nextRetry.get());
        // The model holds the retry as a point in wall-clock time, so the wait is its distance
        // from the queue's present time.
        const auto wait = std::chrono::duration<double>(*model.nextRetry.get() - queue.wallNow()).count();
        waits.push_back(wait);
        // Stops half a second short to show that nothing loads early, then goes the rest of the
        // way. The retry's load is the one that the next round fails.
        queue.advance(Seconds(wait - 0.5));
        EXPECT_EQ(view().loads.size(), loadsBefore) << "retried early";
        queue.advance(Seconds(0.5));
        ASSERT_EQ(view().loads.size(), loadsBefore + 1) << "no retry after " << wait << " s";
    }
    // The sixth failure waits 60 seconds like the fifth: the wait stays at its upper limit and the
    // retries don't stop.
    EXPECT_THAT(waits, ElementsAre(5, 10, 20, 40, 60, 60));
    // Six failures in one series give one report. It is an error because the network was there;
    // the offline failure below is reported as a warning.
    EXPECT_EQ(reported.names(), std::vector<std::string>{"page didn't load"});
    EXPECT_EQ(reported.events()[0].level, ReportEvent::Level::error);
    EXPECT_EQ(reported.events()[0].props.at("offline"), ReportValue(false));

    // A finished load ends the series; the next failure is reported again and waits 5 s.
    view().commit(inbox);
    view().finish();
    // Drops the earlier reports, among them the one for the finished load, so the list shows the
    // new series alone.
    reported.forget();
    view().fail(error(Kind::offline));
    EXPECT_EQ(reported.names(), std::vector<std::string>{"page didn't load"});
    EXPECT_EQ(reported.events()[0].level, ReportEvent::Level::warn);
    EXPECT_EQ(*model.nextRetry.get() - queue.wallNow(), std::chrono::seconds(5));
}

TEST_F(Loading, OutOfSightAFailureSetsTheStateButNoRetryAndEachIsReported) {
    make();
    web->load(inbox);
    view().fail(error(Kind::other));
    // The second failure replaces the first one's state and text. It is reported too, because
    // without retries the count stays at 0 and each failure looks like the start of a series.
    view().fail(error(Kind::offline));
    EXPECT_EQ(model.page.get().state, State::offline);
    EXPECT_EQ(model.loadError.get(),
              "Error resolving \u201capp.pelloro.example\u201d (g-resolver-error-quark 0)");
    EXPECT_FALSE(model.nextRetry.get());
    EXPECT_EQ(web->retries(), 0);
    EXPECT_THAT(reported.names(), ElementsAre("page didn't load", "page didn't load"));
    // Ten minutes go by without a second load: nothing was left on the queue for a page that is
    // out of sight.
    queue.advance(Seconds(600));
    EXPECT_EQ(view().loads.size(), 1u);
}

TEST_F(Loading, CancelledAndInterruptedLoadsChangeNothing) {
    loadInbox();
    web->load(base + "/inbox/thread/1");
    // An ignored failure leaves the page ready and sets no error, and it doesn't lower the
    // reloading flag either.
    view().fail(error(Kind::ignored));
    EXPECT_EQ(model.page.get().state, State::ready);
    EXPECT_TRUE(model.reloading.get());
    EXPECT_FALSE(model.loadError.get());
    EXPECT_THAT(reported.names(), IsEmpty());
}

TEST_F(Loading, HidingThePanelCallsOffTheRetryButKeepsTheSeries) {
    show();
    make();
    web->load(inbox);
    view().fail(error(Kind::other));
    ASSERT_TRUE(model.nextRetry.get());
    // The fixture's visibility changes first, then the controller is told that the panel was
    // hidden, which is what calls off the waiting retry.
    show(false);
    web->panelHidden();
    EXPECT_FALSE(model.nextRetry.get());
    queue.advance(Seconds(60));
    EXPECT_EQ(view().loads.size(), 1u);

    // The panel reloads a failed page when it shows it; the series goes on unreported.
    show();
    web->reload();
    view().fail(error(Kind::other));
    EXPECT_EQ(reported.names(), std::vector<std::string>{"page didn't load"});
    // The wait is 10 seconds and not 5, because the failure before the panel was hidden still
    // counts. For the same reason there is no second report.
    EXPECT_EQ(*model.nextRetry.get() - queue.wallNow(), std::chrono::seconds(10));
}

TEST_F(Loading, ARetryLoadsTheAddressThatFailedNotThePageShownBefore) {
    loadInbox();
    show();
    const auto thread = base + "/inbox/thread/4";
    // The inbox is still the address last shown when this load fails, so a retry that went by the
    // page on screen would return there and lose the thread.
    web->open(thread);
    view().fail(error(Kind::offline));
    queue.advance(Seconds(5));
    EXPECT_EQ(view().loads.back(), thread);
    // The panel's own reload while the page is out does the same.
    view().fail(error(Kind::offline));
    web->reload();
    EXPECT_EQ(view().loads.back(), thread);
}

TEST_F(Loading, ReloadInPlaceOrAfreshByTheStateOfThePage) {
    make();
    // Nothing shown yet: the inbox.
    web->reload();
    EXPECT_THAT(view().loads, ElementsAre(inbox));
    view().commit(base + "/inbox/thread/9");
    view().finish();
    web->reload();
    // A ready page is reloaded by the view itself, which keeps the address it shows, here the
    // thread. No new entry appears in loads for it.
    EXPECT_EQ(view().reloads, 1);
    EXPECT_TRUE(model.reloading.get());

    // A payment page that failed: the inbox, not the outside page.
    view().commit("https://checkout.payments.example/pay");
    view().finish();
    view().fail(error(Kind::other));
    web->reload();
    // The committed address is outside the service, so it is no target for a fresh load after a
    // failure.
    EXPECT_EQ(view().loads.back(), inbox);
}

TEST_F(Loading, APageThatTakesTooLongIsStoppedAndCountsAsTimedOut) {
    show();
    make();
    web->load(inbox);
    // The limit is 60 seconds from the start of the load. One second before it, the view must not
    // have been stopped.
    queue.advance(Seconds(59));
    EXPECT_EQ(view().stops, 0);
    queue.advance(Seconds(1));
    EXPECT_EQ(view().stops, 1);
    // A time-out is treated like a failure of the network, so the page is offline and not failed,
    // although the monitor never said the network was gone.
    EXPECT_EQ(model.page.get().state, State::offline);
    EXPECT_EQ(model.loadError.get(), "The request timed out. (NSURLErrorDomain -1001)");
    // The stop's own cancellation is ignored; the retry follows.
    view().fail(error(Kind::ignored));
    EXPECT_EQ(model.page.get().state, State::offline);
    queue.advance(Seconds(5));
    EXPECT_EQ(view().loads.size(), 2u);
    view().commit(inbox);
    view().finish();
    // The finished load has ended its time limit. A limit left running would stop the ready page
    // within these two minutes.
    queue.advance(Seconds(120));
    EXPECT_EQ(view().stops, 1);
}

TEST_F(Loading, AnInPlaceReloadThatTakesTooLongIsStoppedToo) {
    loadInbox();
    show();
    // An in-place reload goes through the view's reload and not its load, and has to start the
    // same time limit. Otherwise a hanging reload would keep the progress line up for good.
    web->reload();
    ASSERT_EQ(view().reloads, 1);
    EXPECT_TRUE(model.reloading.get());
    queue.advance(Seconds(59));
    EXPECT_EQ(view().stops, 0);
    queue.advance(Seconds(1));
    EXPECT_EQ(view().stops, 1);
    // The reload is over once it is stopped, so the flag goes down as the page turns offline.
    EXPECT_FALSE(model.reloading.get());
    EXPECT_EQ(model.page.get().state, State::offline);
    EXPECT_EQ(model.loadError.get(), "The request timed out. (NSURLErrorDomain -1001)");

    // A reload that finishes in time is left alone.
    view().fail(error(Kind::ignored));
    queue.advance(Seconds(5));
    view().commit(inbox);
    view().finish();
    // The page is ready again, so this is another in-place reload. Its finish has to end the limit
    // although no commit comes before it.
    web->reload();
    view().finish();
    queue.advance(Seconds(120));
    EXPECT_EQ(view().stops, 1);
}

TEST_F(Loading, TheNetworkComingBackReloadsAnOutPageAndOtherwiseAsksForAVersionCheck) {
    make();
    web->load(inbox);
    view().fail(error(Kind::offline));
    // The panel isn't in front, so no retry is waiting. The second load below can come from the
    // network's return alone.
    network.setOnline(false);
    EXPECT_FALSE(model.online.get());
    network.setOnline(true);
    EXPECT_TRUE(model.online.get());
    EXPECT_EQ(view().loads.size(), 2u);

    view().commit(inbox);
    view().finish();
    network.setOnline(false);
    network.setOnline(true);
    EXPECT_EQ(view().loads.size(), 2u);
    // The two returns of the network lead to one request in total: the first reloaded the page,
    // and the second, with a ready page, asked for the version instead.
    ASSERT_EQ(http.sent().size(), 1u);
    EXPECT_EQ(http.sent()[0].request.url, base + "/api/version");
}

TEST_F(Loading, OpenLoadsOnlyTheAppsAddressesAndPathsResolveAgainstTheBase) {
    make();
    // The first address has another host and the second another scheme. Both are dropped without a
    // load.
    web->open("https://example.com/inbox");
    web->open("http://app.pelloro.example/inbox");
    EXPECT_THAT(view().loads, IsEmpty());
    web->openPath("/inbox/compose");
    web->openPath("settings?tab=mail");
    // A path that starts with two slashes names a host of its own when it is resolved. The result
    // is checked after resolving, so it is dropped like any outside address.
    web->openPath("//example.com/x");
    EXPECT_THAT(view().loads, ElementsAre(base + "/inbox/compose", base + "/settings?tab=mail"));
}

TEST_F(Loading, ASignInAddressIsNeverWhatARetryOrTheBrowserGets) {
    show();
    make();
    const auto finish = base + "/api/mac/google/finish?token=t&proof=p&return=%2Finbox";
    // The first address is loaded once; the second is remembered as the page's address from the
    // start. pageURL() and the retry below both give the second, so the token and proof are
    // neither sent again nor passed on.
    web->loadSignIn(finish, base + "/inbox/thread/3");
    EXPECT_THAT(view().loads, ElementsAre(finish));
    EXPECT_EQ(web->pageURL(), base + "/inbox/thread/3");
    view().fail(error(Kind::offline));
    queue.advance(Seconds(5));
    EXPECT_EQ(view().loads.back(), base + "/inbox/thread/3");
    EXPECT_EQ(web->pageURL(), base + "/inbox/thread/3");
}

TEST_F(Loading, ThePageURLIsTheAppsAddressShownWhenReadyElseTheLastAsked) {
    make();
    // With nothing loaded yet, the inbox stands in for the page's address.
    EXPECT_EQ(web->pageURL(), inbox);
    web->load(base + "/inbox/thread/5");
    view().fail(error(Kind::other));
    EXPECT_EQ(web->pageURL(), base + "/inbox/thread/5");
    // The view moves to thread 6 without a call to load, as when a link in the page is followed.
    // Once ready, the shown address wins over the one last asked for.
    view().commit(base + "/inbox/thread/6");
    view().finish();
    EXPECT_EQ(web->pageURL(), base + "/inbox/thread/6");
    view().commit("https://checkout.payments.example/pay");
    // An outside page is not given out as the app's address. The fallback is thread 5, the last
    // one asked for through load, and not thread 6, the last one shown.
    EXPECT_EQ(web->pageURL(), base + "/inbox/thread/5");
}

// --- The page's process --------------------------------------------------------------------------------

TEST_F(Loading, ASingleCrashReloadsAtOnceInFrontOrNot) {
    for (const bool visible : {true, false}) {
        // Drops the previous round's controller before the visibility changes, so the second round
        // starts without a crash in its count.
        web.reset();
        show(visible);
        loadInbox(base + "/inbox/thread/2");
        view().endProcess();
        ASSERT_EQ(reported.names(), std::vector<std::string>{"page process ended"}) << visible;
        EXPECT_EQ(reported.events()[0].props.at("visible"), ReportValue(visible));
        EXPECT_EQ(model.page.get().state, State::loading) << visible;
        // The same address is loaded twice with no time passing in between. The first crash skips
        // the back-off and, unlike a failed load, doesn't need the panel in front.
        EXPECT_THAT(view().loads, ElementsAre(base + "/inbox/thread/2", base + "/inbox/thread/2")) << visible;
        EXPECT_FALSE(model.nextRetry.get()) << visible;
    }
}

TEST_F(Loading, ARepeatedCrashReloadsWithTheRetryBackOffWhileThePageIsInFront) {
    loadInbox();
    show();
    view().endProcess();
    ASSERT_EQ(view().loads.size(), 2u);

    // A second crash before the page calmed down waits 5 seconds, a third twice as long.
    view().commit(inbox);
    view().finish();
    // The page has finished loading since the first crash, but that doesn't end the crash series
    // as it ends a series of failed loads. The page has to stay up for a while first.
    view().endProcess();
    EXPECT_EQ(model.page.get().state, State::loading);
    ASSERT_TRUE(model.nextRetry.get());
    queue.advance(Seconds(4.9));
    EXPECT_EQ(view().loads.size(), 2u);
    queue.advance(Seconds(0.1));
    EXPECT_EQ(view().loads.size(), 3u);
    EXPECT_EQ(view().loads.back(), inbox);

    view().commit(inbox);
    view().finish();
    view().endProcess();
    // The third crash waits 10 seconds: nothing at 9.9, and the fourth load at 10. The count
    // includes the first load and the one made at once.
    queue.advance(Seconds(9.9));
    EXPECT_EQ(view().loads.size(), 3u);
    queue.advance(Seconds(0.1));
    EXPECT_EQ(view().loads.size(), 4u);
}

TEST_F(Loading, ARepeatedCrashWhileOutOfSightWaitsForThePanel) {
    loadInbox(base + "/inbox/thread/2");
    view().endProcess();
    view().commit(base + "/inbox/thread/2");
    view().finish();
    // The first crash was reloaded at once even out of sight. This second one would need a timed
    // retry, and none is planned without the panel.
    view().endProcess();
    queue.advance(Seconds(300));
    EXPECT_EQ(view().loads.size(), 2u);
    EXPECT_FALSE(model.nextRetry.get());
    // Showing the panel is enough to load the crashed page again, at the address it had; no call
    // to reload() is needed.
    show();
    EXPECT_EQ(view().loads.size(), 3u);
    EXPECT_EQ(view().loads.back(), base + "/inbox/thread/2");
}

TEST_F(Loading, APageThatCrashesOnEveryLoadEndsAsFailedInsteadOfLooping) {
    loadInbox();
    show();
    // Each round crashes right after the last finish, so the page never stays up long enough to be
    // forgiven. The 60 seconds are enough for each wait, which makes one load per crash on top of
    // the first.
    for (int crash = 1; crash <= WebViewController::mostCrashReloads; ++crash) {
        view().endProcess();
        queue.advance(Seconds(60));
        ASSERT_EQ(view().loads.size(), 1u + crash) << "crash " << crash;
        view().commit(inbox);
        view().finish();
    }
    // One crash more than the limit allows. The page ends as failed, and an hour later the number
    // of loads is still the same.
    view().endProcess();
    EXPECT_EQ(model.page.get().state, State::failed);
    queue.advance(Seconds(3600));
    EXPECT_EQ(view().loads.size(), 1u + WebViewController::mostCrashReloads);

    // The user's own reload still tries; a page that then stays up a minute ends the series.
    web->reload();
    view().commit(inbox);
    view().finish();
    // Staying up for crashCalm clears the count. The next crash is then treated as a first one
    // again, with the state back to loading and not failed.
    queue.advance(WebViewController::crashCalm);
    view().endProcess();
    EXPECT_EQ(model.page.get().state, State::loading);
    queue.advance(Seconds(5));
    // The first load, the reloads up to the limit, the user's own reload and the one after the
    // last crash: 1 + mostCrashReloads + 1 + 1.
    EXPECT_EQ(view().loads.size(), 3u + WebViewController::mostCrashReloads);
}

} // namespace
} // namespace pelloro::testing
