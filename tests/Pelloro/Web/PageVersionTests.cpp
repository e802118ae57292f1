// The page-version updater: when it asks, what the service's answer and the page's state make it do,
// and how a reload is confirmed, looked at again and given up on.
#include "WebFixture.h"

#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Moment = PageUpdate::Moment;

// Ten characters, long enough to be taken as a version; the answers below include a
// three-character one that is refused.
const std::string live = "a1b2c3d4e5";
const std::string old = "0f0f0f0f0f";

class Versions : public WebFixture {
protected:
    PageVersionUpdater& updater() { return web->versionUpdater(); }
    // The version request waiting for its answer, if one does.
    std::optional<std::size_t> request() const {
        // Taking the first open request is enough, because a check under way keeps others from
        // starting.
        for (auto index : http.open())
            return index;
        return std::nullopt;
    }
    void answerVersion(const std::string& version) {
        // A failed assertion leaves this helper but not the test that called it, so later
        // expectations may fail as well.
        ASSERT_TRUE(request());
        http.answer(*request(), 200, nlohmann::json{{"version", version}}.dump());
    }
    // Answers the page-state script waiting now.
    void pageSays(const std::string& version, const std::string& path = "/inbox", bool busy = false) {
        ASSERT_TRUE(
            view().answerScript(nlohmann::json{{"version", version}, {"path", path}, {"busy", busy}}.dump()));
    }
    // A script counts as waiting while its callback is still held. The cast is there because
    // view() is not const.
    std::size_t scriptsWaiting() const {
        std::size_t waiting = 0;
        for (const auto& script : const_cast<Versions*>(this)->view().scripts)
            waiting += script.done ? 1 : 0;
        return waiting;
    }
};

// Each case spoils one condition on a page that would otherwise be asked about. The hourly moment
// is used because it has no spacing of its own, so a missing request can come only from the case's
// condition.
TEST_F(Versions, ACheckAsksOnlyWhenThePageIsQuietAndOutOfSight) {
    struct Case {
        const char* name;
        std::function<void(Versions&)> make;
    };
    const Case cases[] = {
        {"panel visible", [](Versions& t) { t.show(); }},
        {"full screen in front", [](Versions& t) { t.model.fullScreenInFront.set(true); }},
        {"page loading", [](Versions& t) { t.model.page.set(AppModel::Page::loading()); }},
        {"page offline", [](Versions& t) { t.view().fail(error(LoadError::Kind::offline)); }},
        {"page failed", [](Versions& t) { t.view().fail(error(LoadError::Kind::other)); }},
        {"network gone", [](Versions& t) { t.network.setOnline(false); }},
    };
    for (const auto& c : cases) {
        // The model and the network belong to the fixture and outlive the controller, so they are
        // put back by hand for each case. The old controller goes first and cannot react to these
        // changes.
        web.reset();
        network.setOnline(true);
        model.panelVisible.set(false);
        model.fullScreenInFront.set(false);
        loadInbox();
        // Applied after the load, which would otherwise set the page ready again and undo the
        // loading and failed cases.
        c.make(*this);
        // The client keeps the requests of earlier cases, so the test compares counts and does not
        // expect zero.
        const auto before = http.sent().size();
        updater().check(Moment::hourly);
        EXPECT_EQ(http.sent().size(), before) << c.name;
        EXPECT_FALSE(updater().asking()) << c.name;
    }
}

// On the virtual clock: hidden asks at 0 s, wake is refused at 30 s and asks at 60 s, hidden is
// refused at 360 s, and the hourly check asks at that same moment. Each request is failed before
// time moves on, because an open one would hold off the next for another reason.
TEST_F(Versions, AsksAreSpacedByMoment) {
    loadInbox();
    web->panelHidden();
    ASSERT_EQ(http.sent().size(), 1u);
    EXPECT_EQ(http.sent()[0].request.url, base + "/api/version");
    EXPECT_EQ(http.sent()[0].request.timeout, Seconds(15));
    EXPECT_EQ(headerValue(http.sent()[0].request.headers, "Cache-Control"), "no-cache");
    // The version is asked for without the session cookie.
    EXPECT_EQ(headerValue(http.sent()[0].request.headers, "Cookie"), std::nullopt);
    // A check under way keeps others off.
    wake.wake();
    EXPECT_EQ(http.sent().size(), 1u);
    http.fail(0, HttpFailure::Kind::unreachable);

    // A failed check counts as asked.
    queue.advance(Seconds(30));
    wake.wake();
    EXPECT_EQ(http.sent().size(), 1u);
    // This makes 60 seconds since the first ask, which is enough for a wake.
    queue.advance(Seconds(30));
    wake.wake();
    EXPECT_EQ(http.sent().size(), 2u);
    http.fail(1, HttpFailure::Kind::timedOut);

    // Five minutes after the wake's ask. A wake would be allowed by now, but hiding the panel has
    // the longer spacing.
    queue.advance(Seconds(300));
    web->panelHidden();
    EXPECT_EQ(http.sent().size(), 2u) << "hidden again within 10 minutes";
    updater().check(Moment::hourly);
    EXPECT_EQ(http.sent().size(), 3u) << "the hourly check always asks";
    http.fail(2, HttpFailure::Kind::unreachable);
    // One whole period reaches the timer once, wherever in the period the clock stood before.
    queue.advance(PageUpdate::hourly);
    EXPECT_EQ(http.sent().size(), 4u) << "the hourly timer";
    EXPECT_THAT(reported.names(), IsEmpty());
}

// Being offline or slow is ordinary and stays quiet, and so does a service that calls its version
// "local". A refused connection, a bad status and an unusable body are reported, each with the
// details that apply: the status for 500, and the kind and size for the body, where
// {"version":"abc"} is 17 bytes.
TEST_F(Versions, TheServicesAnswer) {
    struct Case {
        const char* name;
        std::function<void(FakeHttpClient&, std::size_t)> answer;
        std::vector<std::string> reports;
        ReportProps props;
    };
    const std::vector<Case> cases = {
        {"unreachable",
         [](FakeHttpClient& h, std::size_t i) { h.fail(i, HttpFailure::Kind::unreachable); },
         {},
         {}},
        {"timed out",
         [](FakeHttpClient& h, std::size_t i) { h.fail(i, HttpFailure::Kind::timedOut); },
         {},
         {}},
        {"TLS refused",
         [](FakeHttpClient& h, std::size_t i) { h.fail(i, HttpFailure::Kind::transport); },
         {"version check failed"},
         {{"moment", "hourly"}}},
        {"status 500",
         [](FakeHttpClient& h, std::size_t i) { h.answer(i, 500, "{}"); },
         {"version check failed"},
         {{"moment", "hourly"}, {"status", 500}}},
        {"a local deployment",
         [](FakeHttpClient& h, std::size_t i) { h.answer(i, 200, R"({"version":"local"})"); },
         {},
         {}},
        {"a short version",
         [](FakeHttpClient& h, std::size_t i) { h.answer(i, 200, R"({"version":"abc"})"); },
         {"version check failed"},
         {{"moment", "hourly"}, {"kind", "body"}, {"bytes", 17}}},
    };
    for (const auto& c : cases) {
        // A new controller starts without the earlier case's checks, and loadInbox forgets its
        // reports, so events()[0] below belongs to this case.
        web.reset();
        loadInbox();
        updater().check(Moment::hourly);
        ASSERT_TRUE(request()) << c.name;
        c.answer(http, *request());
        EXPECT_EQ(reported.names(), c.reports) << c.name;
        if (!c.reports.empty()) {
            EXPECT_EQ(reported.events()[0].props, c.props) << c.name;
        }
        EXPECT_THAT(view().scripts, IsEmpty()) << c.name << ": the page was asked";
        EXPECT_FALSE(updater().asking()) << c.name;
    }
}

// A reload needs an old version, an inbox or thread path, and busy given as false. A missing busy
// counts as busy, since a draft could be lost. A page version that starts with the live one is
// taken as the same, and a page that names no version is left alone without a report.
TEST_F(Versions, WhatThePageSaysDecides) {
    struct Case {
        const char* name;
        nlohmann::json state;
        bool reloads;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"the old version in the inbox", {{"version", old}, {"path", "/inbox"}, {"busy", false}}, true, {}},
        {"a thread", {{"version", old}, {"path", "/inbox/thread/42"}, {"busy", false}}, true, {}},
        {"the user writing",
         {{"version", old}, {"path", "/inbox"}, {"busy", true}},
         false,
         {"page update waiting"}},
        {"busy unknown", {{"version", old}, {"path", "/inbox"}}, false, {"page update waiting"}},
        {"settings",
         {{"version", old}, {"path", "/settings"}, {"busy", false}},
         false,
         {"page update waiting"}},
        {"a longer form of the live version",
         {{"version", live + "ff"}, {"path", "/inbox"}, {"busy", false}},
         false,
         {}},
        {"no version", {{"path", "/inbox"}, {"busy", false}}, false, {}},
        {"not an object", "busy", false, {"page state unreadable"}},
    };
    for (const auto& c : cases) {
        web.reset();
        loadInbox();
        updater().check(Moment::hourly);
        answerVersion(live);
        // The raw JSON is given here and not through pageSays, which always writes all three keys,
        // while some cases leave one out or are not an object.
        ASSERT_TRUE(view().answerScript(c.state.dump())) << c.name;
        EXPECT_EQ(view().reloads, c.reloads ? 1 : 0) << c.name;
        // The update is pending from the reload until a later load confirms it or it is given up.
        EXPECT_EQ(updater().pending(), c.reloads) << c.name;
        EXPECT_EQ(reported.names(), c.reports) << c.name;
    }
}

// Each of the three checks finds the same live version and the same user writing, so only the
// first is news. The report says why it waits and which version is waiting.
TEST_F(Versions, AWaitIsReportedOncePerLiveVersion) {
    loadInbox();
    for (int check = 0; check < 3; ++check) {
        updater().check(Moment::hourly);
        answerVersion(live);
        pageSays(old, "/inbox", true);
    }
    ASSERT_EQ(reported.names(), std::vector<std::string>{"page update waiting"});
    EXPECT_EQ(reported.events()[0].props, (ReportProps{{"why", "writing"}, {"to", live}}));
}

TEST_F(Versions, AReloadIsConfirmedWhenThePageNextLoads) {
    loadInbox();
    web->panelHidden();
    answerVersion(live);
    pageSays(old);
    ASSERT_EQ(view().reloads, 1);
    // The time in the report is taken from the virtual clock: 1.5 seconds between the reload and
    // the finished load give ms 1500.
    queue.advance(Seconds(1.5));
    view().finish();
    // The finished load made the updater ask the page again. This answers that second script, not
    // the one that led to the reload.
    pageSays(live);
    ASSERT_EQ(reported.names(), std::vector<std::string>{"page updated"});
    EXPECT_EQ(reported.events()[0].props,
              (ReportProps{{"from", old}, {"to", live}, {"moment", "hidden"}, {"tries", 1}, {"ms", 1500}}));
    EXPECT_FALSE(updater().pending());
}

// A page still old after its reload is looked at again 8 seconds later, and only then reloaded a
// second time. If that fails too, one report names the old version, the live one and the one shown
// now.
TEST_F(Versions, AReloadThatDidNotTakeIsTriedOnceMoreThenGivenUp) {
    loadInbox();
    updater().check(Moment::wake);
    answerVersion(live);
    pageSays(old);
    view().finish();
    pageSays(old);
    EXPECT_EQ(view().reloads, 1);
    // Just short of the 8 seconds nothing is asked; the next tenth of a second brings the second
    // look.
    queue.advance(Seconds(7.9));
    EXPECT_EQ(scriptsWaiting(), 0u);
    queue.advance(Seconds(0.1));
    pageSays(old);
    EXPECT_EQ(view().reloads, 2);
    view().finish();
    pageSays(old);
    // A minute passes with no third reload, so the updater has given up and is not merely waiting.
    queue.advance(Seconds(60));
    EXPECT_EQ(view().reloads, 2);
    ASSERT_EQ(reported.names(), std::vector<std::string>{"page update didn't take"});
    EXPECT_EQ(reported.events()[0].props,
              (ReportProps{{"from", old}, {"to", live}, {"now", old}, {"tries", 2}}));
}

// A page can finish loading several times while its state is being asked. Each load could start a
// confirmation of its own, and then one stale page would use up both tries at once.
TEST_F(Versions, LoadsDuringAConfirmationStartNoSecondOne) {
    loadInbox();
    updater().check(Moment::hourly);
    answerVersion(live);
    pageSays(old);
    view().finish();
    view().finish();
    view().finish();
    EXPECT_EQ(scriptsWaiting(), 1u);
    pageSays(old);
    // Waiting for the second look: more loads still start nothing.
    view().finish();
    EXPECT_EQ(scriptsWaiting(), 0u);
    // The second look comes 8 seconds after the first answer, and the extra load in between did
    // not bring it forward.
    queue.advance(Seconds(8));
    pageSays(old);
    view().finish();
    view().finish();
    EXPECT_EQ(scriptsWaiting(), 1u);
    pageSays(old);
    EXPECT_EQ(view().reloads, 2);
    EXPECT_EQ(reported.names(), std::vector<std::string>{"page update didn't take"});
}

// A reload under the user's eyes is not wanted, so showing the panel drops the pending update. The
// look due at 8 seconds then asks nothing, and giving up this way is no failure to report.
TEST_F(Versions, ThePanelShownBeforeTheSecondLookEndsItQuietly) {
    loadInbox();
    updater().check(Moment::hourly);
    answerVersion(live);
    pageSays(old);
    view().finish();
    pageSays(old);
    show();
    queue.advance(Seconds(8));
    EXPECT_EQ(scriptsWaiting(), 0u);
    EXPECT_FALSE(updater().pending());
    EXPECT_EQ(view().reloads, 1);
    EXPECT_THAT(reported.names(), IsEmpty());
}

// On another site's page the answer is empty at once and no script is run there. Back on the app's
// address the script runs; when it throws, the answer is empty as well, but this time with a
// report.
TEST_F(Versions, ThePagesStateCountsOnlyFromTheAppsAddress) {
    loadInbox("https://checkout.payments.example/pay");
    std::vector<std::optional<PageUpdate::PageState>> answers;
    updater().pageState([&answers](auto state) { answers.push_back(state); });
    EXPECT_THAT(answers, ElementsAre(std::nullopt));
    EXPECT_THAT(view().scripts, IsEmpty());

    view().commit(inbox);
    updater().pageState([&answers](auto state) { answers.push_back(state); });
    view().answerScript(ScriptError{"WebKitJavascriptError", 699, "ReferenceError"});
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]);
    EXPECT_EQ(reported.names(), std::vector<std::string>{"page state unreadable"});
}

// The version is still asked for and answered each time; the check ends where the page would be
// asked. Without the page's state there is no reload, since nobody knows whether the user is
// writing.
TEST_F(Versions, AMissingPageStateScriptIsReportedOnEveryAttempt) {
    settings.pageState.reset();
    loadInbox();
    for (int i = 0; i < 2; ++i) {
        updater().check(Moment::hourly);
        answerVersion(live);
    }
    EXPECT_EQ(reported.names(),
              (std::vector<std::string>{"page state script missing", "page state script missing"}));
    EXPECT_EQ(view().reloads, 0);
}

} // namespace
} // namespace pelloro::testing
