// Which navigations stay in the panel: the action, new-window and response tables, the main frame's
// links, and what the controller carries out.
#include "Pelloro/Web/NavigationRules.h"
#include "WebFixture.h"

#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Type = NavigationAction::Type;
using D = LinkDecision;

// Three kinds of foreign address: a click on the first starts the app's own sign-in, the second
// may show in the panel, and the third belongs in the browser.
const std::string google = "https://accounts.google.com/o/oauth2/v2/auth";
const std::string checkout = "https://checkout.payments.example/pay";
const std::string outside = "https://example.com/story";

// The decision rests on the address, the type of navigation, the main frame's report of a link and
// the user's gesture. The same mailto address opens with a reported click, is ignored without one,
// and opens again if an unreported click carries a gesture. A file address is ignored in each of
// the three.
TEST(NavigationRules, NavigationsWithTheirFrameKnownOrNot) {
    struct Case {
        std::string url;
        Type type;
        std::optional<FrameLink> link;
        D expected;
        // Comes last and has a default, so that just the rows about a gesture need to name it.
        bool gesture = false;
    };
    const std::vector<Case> cases = {
        // The user's click in the main frame.
        {inbox + "/thread/1", Type::linkClick, clicked(inbox + "/thread/1"), D::stay},
        {outside, Type::linkClick, clicked(outside), D::openOutside},
        {google, Type::linkClick, clicked(google), D::signInWithGoogle},
        {checkout, Type::linkClick, clicked(checkout), D::stay},
        {"mailto:a@example.com", Type::linkClick, clicked("mailto:a@example.com"), D::openOutside},
        {"file:///etc/passwd", Type::linkClick, clicked("file:///etc/passwd"), D::ignore},
        // A click the main frame did not report: a frame inside the page, or a script's click. Web
        // addresses go on to their response, where the frame is known; nothing else leaves the app.
        {outside, Type::linkClick, std::nullopt, D::stay},
        {google, Type::linkClick, std::nullopt, D::stay},
        {"mailto:a@example.com", Type::linkClick, std::nullopt, D::ignore},
        {"zoommtg://zoom.us/join", Type::linkClick, std::nullopt, D::ignore},
        // The user's click inside a frame (a message shown in one): it comes with the user's gesture.
        {"mailto:a@example.com", Type::linkClick, std::nullopt, D::openOutside, true},
        {"tel:+15551234", Type::linkClick, std::nullopt, D::openOutside, true},
        {"zoommtg://zoom.us/join", Type::linkClick, std::nullopt, D::openOutside, true},
        {outside, Type::linkClick, std::nullopt, D::openOutside, true},
        {inbox + "/thread/1", Type::linkClick, std::nullopt, D::stay, true},
        {"file:///etc/passwd", Type::linkClick, std::nullopt, D::ignore, true},
        // A script's navigation while the user's gesture lasts is not a click.
        {"mailto:a@example.com", Type::other, std::nullopt, D::ignore, true},
        // A main-frame link aimed at another frame.
        {outside, Type::linkClick, FrameLink{outside, true, false, false}, D::openOutside},
        {"mailto:a@example.com", Type::linkClick, FrameLink{"mailto:a@example.com", true, false, false},
         D::openOutside},
        // Navigations without a click: scripts, frames loading, redirects.
        {outside, Type::other, std::nullopt, D::stay},
        {"tel:+15551234", Type::other, std::nullopt, D::ignore},
        {"javascript:alert(1)", Type::other, std::nullopt, D::ignore},
        {"data:text/html,hi", Type::other, std::nullopt, D::stay},
        // A form the main frame sent to another site goes to the browser.
        {outside + "?q=1", Type::formSubmit, FrameLink{outside, false, false, true}, D::openOutside},
    };
    // The link is handed in directly, so the rules are tested apart from the matching of links to
    // navigations. In the form's row the link's address lacks the query which the action carries.
    for (const auto& c : cases)
        EXPECT_EQ(
            NavigationRules::forAction(
                {.url = c.url, .type = c.type, .userGesture = c.gesture, .newWindow = false}, base, c.link),
            c.expected)
            << c.url << " type " << int(c.type) << (c.link ? " reported" : " not reported")
            << (c.gesture ? " with a gesture" : "");
}

// A new window is decided differently from a navigation in place: a thread of the inbox, which
// would stay in the panel, goes to the browser, and so does the checkout page. Attachments and
// blobs are downloaded instead.
TEST(NavigationRules, NewWindows) {
    struct Case {
        std::string url;
        Type type;
        bool reported;
        D expected;
        bool gesture = false;
    };
    // With no reported link, the type tells who asked. Type other is taken for the main frame's
    // script and may open mailto or start the sign-in, while an unreported click or form is taken
    // for a frame inside the page.
    const std::vector<Case> cases = {
        // From the main frame: a reported click, or a script (frames inside the page cannot open windows).
        {inbox + "/thread/1", Type::linkClick, true, D::openOutside},
        {inbox + "/attachments/7", Type::linkClick, true, D::download},
        {google, Type::other, false, D::signInWithGoogle},
        {"mailto:a@example.com", Type::other, false, D::openOutside},
        {"blob:" + base + "/5b0f", Type::other, false, D::download},
        {checkout, Type::linkClick, true, D::openOutside},
        // A frame inside the page: web pages may open in the browser, nothing else may.
        {outside, Type::linkClick, false, D::openOutside},
        {google, Type::linkClick, false, D::openOutside},
        {"mailto:a@example.com", Type::linkClick, false, D::ignore},
        {"zoommtg://zoom.us/join", Type::formSubmit, false, D::ignore},
        {"file:///etc/passwd", Type::other, false, D::ignore},
        // ...unless the user clicked the link there.
        {"mailto:a@example.com", Type::linkClick, false, D::openOutside, true},
        {"file:///etc/passwd", Type::linkClick, false, D::ignore, true},
    };
    for (const auto& c : cases) {
        // The link is built from the row's own address, with its flag for another target set, as
        // for a link that asks for a new window.
        const auto link =
            c.reported ? std::optional<FrameLink>(FrameLink{c.url, true, false, false}) : std::nullopt;
        EXPECT_EQ(
            NavigationRules::forAction(
                {.url = c.url, .type = c.type, .userGesture = c.gesture, .newWindow = true}, base, link),
            c.expected)
            << c.url << " type " << int(c.type) << (c.reported ? " reported" : "")
            << (c.gesture ? " with a gesture" : "");
    }
}

// The response is where the main frame is known for certain, so addresses let through at the
// action are settled here. Other sites are cancelled in the main frame but allowed in a frame
// inside the page.
TEST(NavigationRules, Responses) {
    struct Case {
        const char* name;
        NavigationResponse response;
        ResponsePolicy policy;
        // What to do with the address when the response is cancelled. It stays empty in the rows
        // that allow or download.
        std::optional<D> instead;
        // Set for a 503 in the main frame. A 404 there, or a 503 in a frame inside the page, is
        // shown without it.
        std::optional<int> serverError;
    };
    // An ordinary HTML page answered over HTTP, which the view can show. The rows start from it.
    auto response = [](std::string url, bool mainFrame, int status = 200) {
        return NavigationResponse{.requestUrl = url,
                                  .url = url,
                                  .mainFrame = mainFrame,
                                  .http = true,
                                  .status = status,
                                  .mimeType = "text/html",
                                  .canShow = true,
                                  .contentDisposition = std::nullopt};
    };
    // Takes the response by value and returns the changed copy, so each row spells out just what
    // differs from the ordinary page.
    auto with = [](NavigationResponse r, auto change) {
        change(r);
        return r;
    };
    const std::vector<Case> cases = {
        {"the inbox", response(inbox, true), ResponsePolicy::allow, std::nullopt, std::nullopt},
        {"a type it cannot show", with(response(inbox + "/x.bin", true), [](auto& r) { r.canShow = false; }),
         ResponsePolicy::download, std::nullopt, std::nullopt},
        {"an attachment",
         with(response(inbox + "/a", false),
              [](auto& r) { r.contentDisposition = "Attachment; filename=a.txt"; }),
         ResponsePolicy::download, std::nullopt, std::nullopt},
        {"inline", with(response(inbox + "/a", true), [](auto& r) { r.contentDisposition = "inline"; }),
         ResponsePolicy::allow, std::nullopt, std::nullopt},
        {"attachment without HTTP",
         with(response(inbox + "/a", true),
              [](auto& r) {
                  // The header counts with HTTP alone, so this response is shown although it says
                  // "attachment".
                  r.http = false;
                  r.contentDisposition = "attachment";
              }),
         ResponsePolicy::allow, std::nullopt, std::nullopt},
        {"a main-frame 503", response(inbox, true, 503), ResponsePolicy::allow, std::nullopt, 503},
        {"a frame's 503", response(inbox + "/widget", false, 503), ResponsePolicy::allow, std::nullopt,
         std::nullopt},
        {"a main-frame 404", response(inbox, true, 404), ResponsePolicy::allow, std::nullopt, std::nullopt},
        // Only now is the main frame known: it does not show other sites.
        {"the main frame elsewhere", response(outside, true), ResponsePolicy::cancel, D::openOutside,
         std::nullopt},
        {"the main frame at Google", response(google, true), ResponsePolicy::cancel, D::signInWithGoogle,
         std::nullopt},
        {"the main frame at checkout", response(checkout, true), ResponsePolicy::allow, std::nullopt,
         std::nullopt},
        {"a frame of another site", response(outside, false), ResponsePolicy::allow, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decision = NavigationRules::forResponse(c.response, base);
        EXPECT_EQ(decision.policy, c.policy) << c.name;
        EXPECT_EQ(decision.instead, c.instead) << c.name;
        EXPECT_EQ(decision.serverError, c.serverError) << c.name;
    }
}

// A link is matched to its navigation by address, and a match uses it up, so one click cannot
// vouch for two navigations.
TEST(NavigationRules, TheMainFramesLinksWaitBrieflyForTheirNavigation) {
    NavigationRules::RecentLinks links;
    // The fragment is ignored in the match: the link ends in "#top" and is taken by the address
    // without it.
    links.add(clicked(inbox + "/thread/1#top"), Seconds(0));
    links.add(FrameLink{outside + "/form", false, false, true}, Seconds(0));
    EXPECT_FALSE(links.take(inbox + "/thread/2", Seconds(1)));
    EXPECT_TRUE(links.take(inbox + "/thread/1", Seconds(1)));
    EXPECT_FALSE(links.take(inbox + "/thread/1", Seconds(1))) << "taken once";
    // A form's fields come as its query.
    EXPECT_TRUE(links.take(outside + "/form?q=a&b=c", Seconds(1)));

    links.add(clicked(outside), Seconds(10));
    // A tenth of a second past its lifetime, the link no longer counts.
    EXPECT_FALSE(links.take(outside, Seconds(10) + NavigationRules::RecentLinks::lifetime + Seconds(0.1)));
    // Adds more links than are kept. They all have the same time and are asked for at that time,
    // so age cannot explain that the first is gone while the last is still there: the oldest was
    // pushed out.
    for (int i = 0; i < 20; ++i)
        links.add(clicked(outside + "/" + std::to_string(i)), Seconds(20));
    EXPECT_FALSE(links.take(outside + "/0", Seconds(20)));
    EXPECT_TRUE(links.take(outside + "/19", Seconds(20)));
}

class Navigation : public WebFixture {};

TEST_F(Navigation, ALinkToAnotherSiteOpensInTheBrowserAndThePageStays) {
    loadInbox();
    view().onFrameLink(clicked(outside));
    EXPECT_EQ(view().act({.url = outside, .type = Type::linkClick}), ActionPolicy::cancel);
    // Opening the browser is queued work, so the launcher is checked after this.
    queue.runPending();
    EXPECT_THAT(launcher.opened, ElementsAre(outside));
    // The inbox is still the one address loaded, so the cancelled link did not replace the page.
    EXPECT_THAT(view().loads, ElementsAre(inbox));
}

// The report names the scheme and not the whole address, which is enough to tell which kind of
// program was missing.
TEST_F(Navigation, ALinkNothingHandlesIsReportedWithItsScheme) {
    loadInbox();
    launcher.unhandled.insert("zoommtg");
    view().onFrameLink(clicked("zoommtg://zoom.us/join"));
    view().act({.url = "zoommtg://zoom.us/join", .type = Type::linkClick});
    queue.runPending();
    ASSERT_EQ(reported.names(), std::vector<std::string>{"link didn't open"});
    EXPECT_EQ(reported.events()[0].props.at("scheme"), ReportValue("zoommtg"));
}

// The view gets the same answer, cancel, for all three, so the difference shows in the launcher.
// The second is a new window asked for by a script and opens. The first and third are clicks that
// no main-frame link or gesture backs up, and they are dropped.
TEST_F(Navigation, OnlyTheMainFrameHandsAnAddressToAProgram) {
    loadInbox();
    EXPECT_EQ(view().act({.url = "mailto:a@example.com", .type = Type::linkClick}), ActionPolicy::cancel);
    EXPECT_EQ(view().act({.url = "zoommtg://x", .type = Type::other, .newWindow = true}),
              ActionPolicy::cancel);
    EXPECT_EQ(view().act({.url = "mailto:b@example.com", .type = Type::linkClick, .newWindow = true}),
              ActionPolicy::cancel);
    queue.runPending();
    EXPECT_THAT(launcher.opened, ElementsAre("zoommtg://x"));
}

TEST_F(Navigation, OneGestureOfTheUsersOpensOneOutsidePage) {
    loadInbox();
    // The user's input allows one opening outside the app. The first of the twenty windows uses it
    // up, and the other nineteen find nothing left.
    view().onUserInput();
    for (int i = 0; i < 20; ++i)
        view().act({.url = outside + "/" + std::to_string(i),
                    .type = Type::other,
                    .userGesture = true,
                    .newWindow = true});
    queue.runPending();
    EXPECT_THAT(launcher.opened, ElementsAre(outside + "/0"));

    // Nor does the page's own navigation elsewhere open more.
    view().respond({.requestUrl = outside, .url = outside, .mainFrame = true, .http = true, .status = 200});
    queue.runPending();
    EXPECT_EQ(launcher.opened.size(), 1u);

    // The next click opens the next one.
    view().onUserInput();
    view().onFrameLink(clicked("mailto:a@example.com"));
    view().act({.url = "mailto:a@example.com", .type = Type::linkClick, .userGesture = true});
    queue.runPending();
    EXPECT_THAT(launcher.opened, ElementsAre(outside + "/0", "mailto:a@example.com"));
}

// The sign-in is reached in two ways. The user's click is recognised at the action, while a
// script's navigation is allowed there and stopped at the response. Both hand the full address,
// query included, to the handler.
TEST_F(Navigation, GooglesSignInHostStartsTheAppsSignInAndThePanelKeepsItsPage) {
    loadInbox();
    std::vector<std::string> asked;
    web->onGoogleSignIn = [&asked](const std::string& url) { asked.push_back(url); };
    view().onFrameLink(clicked(google));
    EXPECT_EQ(view().act({.url = google, .type = Type::linkClick}), ActionPolicy::cancel);
    // A script sends the main frame there: known at the response.
    EXPECT_EQ(view().act({.url = google + "?x", .type = Type::other}), ActionPolicy::allow);
    EXPECT_EQ(view().respond({.requestUrl = google + "?x",
                              .url = google + "?x",
                              .mainFrame = true,
                              .http = true,
                              .status = 200}),
              ResponsePolicy::cancel);
    // Checked before the queue runs, so the handler is called during the view's own callbacks.
    EXPECT_THAT(asked, ElementsAre(google, google + "?x"));
    queue.runPending();
    EXPECT_THAT(launcher.opened, IsEmpty());
}

// Each request for a window is cancelled and its address carried out another way: the thread goes
// to the browser, the attachment becomes a download in the view, and the blank page leads to
// nothing.
TEST_F(Navigation, NewWindowsAreNeverMadeButCarriedOutHere) {
    loadInbox();
    view().onFrameLink({inbox + "/thread/2", true, false, false});
    EXPECT_EQ(view().act({.url = inbox + "/thread/2", .type = Type::linkClick, .newWindow = true}),
              ActionPolicy::cancel);
    view().onFrameLink({base + "/attachments/7", true, false, false});
    // The view is told to cancel even for a file, because the download is started separately and
    // not by this navigation.
    EXPECT_EQ(view().act({.url = base + "/attachments/7", .type = Type::linkClick, .newWindow = true}),
              ActionPolicy::cancel);
    // A blank window has nothing to download.
    EXPECT_EQ(view().act({.url = "about:blank", .type = Type::other, .newWindow = true}),
              ActionPolicy::cancel);
    queue.runPending();
    EXPECT_THAT(launcher.opened, ElementsAre(inbox + "/thread/2"));
    EXPECT_THAT(view().downloads, ElementsAre(base + "/attachments/7"));
    // Neither the thread nor the attachment was loaded in the panel in place of the inbox.
    EXPECT_THAT(view().loads, ElementsAre(inbox));
}

// The error page of the server is shown in both cases. The report comes from the main frame's
// response alone, so a failing frame inside the page adds none.
TEST_F(Navigation, AMainFrame503IsReportedOnceAndShown) {
    loadInbox();
    EXPECT_EQ(
        view().respond({.requestUrl = inbox, .url = inbox, .mainFrame = true, .http = true, .status = 503}),
        ResponsePolicy::allow);
    EXPECT_EQ(view().respond({.requestUrl = inbox + "/w",
                              .url = inbox + "/w",
                              .mainFrame = false,
                              .http = true,
                              .status = 503}),
              ResponsePolicy::allow);
    ASSERT_EQ(reported.names(), std::vector<std::string>{"page answered 503"});
    EXPECT_EQ(reported.events()[0].props.at("status"), ReportValue(503));
    // A warning and not an error, with the status as a number beside it.
    EXPECT_EQ(reported.events()[0].level, ReportEvent::Level::warn);
}

// An empty address has nowhere to go, in the panel or in a new window. It ends quietly: nothing
// opens and nothing is reported as a link that failed.
TEST_F(Navigation, AnActionWithoutAnAddressIsCancelled) {
    loadInbox();
    EXPECT_EQ(view().act({.url = "", .type = Type::linkClick}), ActionPolicy::cancel);
    EXPECT_EQ(view().act({.url = "", .type = Type::other, .newWindow = true}), ActionPolicy::cancel);
    queue.runPending();
    EXPECT_THAT(launcher.opened, IsEmpty());
    EXPECT_THAT(reported.names(), IsEmpty());
}

} // namespace
} // namespace pelloro::testing
