// The page bridge: who may ask (the service's main frame, by the view's word), what each command does
// and answers, and the state event's road to the page.
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeWebView.h"
#include "Pelloro/Web/PageBridgeController.h"
#include "PelloroCore/BridgeCommand.h"
#include "Support/ReportsSince.h"

#include <gmock/gmock.h>

namespace pelloro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Posts messages to the bridge as a page would and checks the replies, the reports and the actions
// run, with fakes for the view and the main queue. A test calls make() to put a controller on the
// fixture's view; view.post then hands it a body with a frame's origin and brings back the answer.
// The other way round, a change to the model leads to a script that the view collects once the
// queue's pending work runs. Time passes when a test advances the queue. This origin is the one
// the default base accepts, with port 0 for an address that names no port.
const FrameOrigin service{true, "https", "app.pelloro.example", 0};

// The controller is declared last and so destroyed first, while the model, view, queue and
// reporter it was given still exist. The reporter likewise stands before the ReportsSince built on
// it.
class Bridge : public ::testing::Test {
protected:
    // The actions record their names instead of touching the system. Turning notifications back on
    // also changes the model at once, so that a test can tell whether a reply was built before or
    // after the action ran.
    Bridge() {
        AppModel::Actions actions;
        actions.openNotificationSettings = [this] { calls.push_back("openNotificationSettings"); };
        actions.turnNotificationsBackOn = [this] {
            calls.push_back("turnNotificationsBackOn");
            model.delivery.set(AppModel::Delivery::starting);
        };
        model.actions.set(actions);
    }
    // A second call builds the new controller on the same view before the old one is destroyed.
    // Callbacks such as onDeviceId and onAllow belong to one controller and have to be set after
    // this call.
    PageBridgeController& make(std::string base = "https://app.pelloro.example") {
        bridge = std::make_unique<PageBridgeController>(
            model, view, PageBridgeController::Services{queue, reporter},
            PageBridgeController::Settings{std::move(base), "1.4.2"});
        return *bridge;
    }
    // A missing result fails the test with the reply's error, or "no reply", but doesn't end it.
    // The null value returned then lets a lookup such as ["delivery"] give null, so the comparison
    // fails instead of crashing.
    static nlohmann::json result(const std::optional<BridgeReply>& reply) {
        EXPECT_TRUE(reply && reply->result) << (reply && reply->error ? *reply->error : "no reply");
        return reply && reply->result ? nlohmann::json::parse(*reply->result) : nlohmann::json();
    }

    FakeMainQueue queue;
    Reporter reporter;
    ReportsSince reported{reporter};
    AppModel model;
    FakeWebView view;
    std::vector<std::string> calls;
    std::unique_ptr<PageBridgeController> bridge;
};

TEST_F(Bridge, OnlyTheServicesMainFrameOnItsExactOriginIsAnswered) {
    struct Case {
        const char* name;
        std::string base;
        FrameOrigin frame;
        bool answered;
    };
    // The port has to match as well as scheme and host: a base on 8080 accepts a frame on 8080 and
    // refuses one with port 0. A base with no host matches nothing, not even the service's usual
    // frame.
    const Case cases[] = {
        {"the service's main frame", "https://app.pelloro.example", service, true},
        {"an embedded frame of the service",
         "https://app.pelloro.example",
         {false, "https", "app.pelloro.example", 0},
         false},
        {"another scheme", "https://app.pelloro.example", {true, "http", "app.pelloro.example", 0}, false},
        {"another port", "https://app.pelloro.example", {true, "https", "app.pelloro.example", 8443}, false},
        {"another host", "https://app.pelloro.example", {true, "https", "pelloro.example", 0}, false},
        {"a frame of another site", "https://app.pelloro.example", {false, "http", "localhost", 8080}, false},
        {"a development service's port", "http://127.0.0.1:8080", {true, "http", "127.0.0.1", 8080}, true},
        {"without its port", "http://127.0.0.1:8080", {true, "http", "127.0.0.1", 0}, false},
        {"a base without a host", "https://", service, false},
    };
    for (const auto& c : cases) {
        make(c.base);
        // The command is a known one in each round, so a refusal can come from the origin alone.
        const auto reply = view.post(R"({"do":"notifications"})", c.frame);
        ASSERT_TRUE(reply) << c.name;
        if (c.answered) {
            EXPECT_TRUE(reply->result) << c.name;
        } else {
            EXPECT_EQ(reply->error, "Not allowed here.") << c.name;
            EXPECT_FALSE(reply->result) << c.name;
        }
        // Refusals are reported at most once per gap. Moving past it keeps one case's report from
        // holding back the next.
        queue.advance(PageBridgeController::reportGap);
    }
    // Neither asking for the state nor being refused may run an action.
    EXPECT_THAT(calls, IsEmpty());
    const auto events = reported.events();
    // Two of the nine cases are answered, which leaves seven reports. The indexes count refused
    // cases: 0 is the embedded frame and 4 the frame on localhost, the sixth row of the table.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].name, "page bridge refused");
    EXPECT_EQ(events[0].props.at("host"), ReportValue("app.pelloro.example"));
    EXPECT_EQ(events[4].props.at("host"), ReportValue("localhost"));
}

TEST_F(Bridge, CommandsAndTheirReplies) {
    make();
    bridge->onDeviceId = [] { return std::optional<std::string>("device-7"); };
    // The unknown key "extra" is ignored; it doesn't make the command unknown. The state is that
    // of an untouched model, with the device id coming from the callback set above.
    const auto state = result(view.post(R"({"do":"notifications","extra":1})", service));
    EXPECT_EQ(state, (nlohmann::json{{"permission", "notAsked"},
                                     {"delivery", "signedOut"},
                                     {"deviceId", "device-7"},
                                     {"version", "1.4.2"}}));

    // The state in the reply carries what the action changed.
    EXPECT_EQ(result(view.post(R"({"do":"turnBackOn"})", service))["delivery"], "starting");
    // The reply's content doesn't matter here, but result() still fails the test if the command is
    // answered with an error.
    result(view.post(R"({"do":"openSettings"})", service));
    EXPECT_THAT(calls, ElementsAre("turnNotificationsBackOn", "openNotificationSettings"));
    // Of the three commands, turning notifications back on is the one that leaves a report.
    EXPECT_THAT(reported.names(), ElementsAre("notifications back on from page"));
}

TEST_F(Bridge, UnknownCommandsAreRefusedAndReportedCutShortAtMostOnceAMinute) {
    make();
    // The sentence for a command whose name can't be read, with nothing between the quotes. It is
    // spelled out here, so a change to the wording shows up, while the "Allow" case takes its text
    // from the controller.
    const std::string unknown =
        "Pelloro for Linux doesn\u2019t know \u201c\u201d. Update it to the newest version.";
    // Four bodies have no readable name: a number, no "do" at all, a bare string, and text that
    // isn't JSON. The fifth has a name that differs from "allow" by its capital letter, since
    // names are matched exactly.
    for (const char* body : {R"({"do":5})", "{}", R"("allow")", "not json", R"({"do":"Allow"})"}) {
        const auto reply = view.post(body, service);
        ASSERT_TRUE(reply && reply->error) << body;
        EXPECT_EQ(*reply->error, std::string(body) == R"({"do":"Allow"})"
                                     ? PageBridgeController::unknownText("Allow")
                                     : unknown)
            << body;
    }
    // Five unknown commands came within one gap, so there is one report, though each got its own
    // reply.
    EXPECT_EQ(reported.names(), std::vector<std::string>{"page bridge unknown"});
    queue.advance(PageBridgeController::reportGap);
    // The name of 100 letters reaches the report as its first 64, so a page can't fill a report
    // with text of its own.
    view.post(nlohmann::json{{"do", std::string(100, 'x')}}.dump(), service);
    ASSERT_EQ(reported.names().size(), 2u);
    EXPECT_EQ(reported.events()[1].props.at("do"), ReportValue(std::string(64, 'x')));
    // Refusals are counted apart from unknown commands.
    view.post(R"({"do":"notifications"})", {false, "https", "app.pelloro.example", 0});
    // No time has passed since the last unknown command was reported. The refusal is reported all
    // the same because its gap runs separately.
    EXPECT_EQ(reported.names().back(), "page bridge refused");
}

TEST_F(Bridge, AMessageTooLargeIsNotReadAndItsOriginIsCheckedFirst) {
    make();
    // A known command, padded past the limit: answering it would mean the body was read.
    const auto padded = [](std::size_t size) {
        // The keys are written in alphabetical order, so "pad" comes last and the text ends with
        // its closing quote and brace. Inserting two characters before the end therefore lengthens
        // the value and keeps the JSON valid. The bare body has 31 bytes: for a size of 40, nine
        // letters go in at position 29. A size below 31 would wrap round, as the subtraction is
        // unsigned.
        auto body = nlohmann::json{{"do", "notifications"}, {"pad", ""}}.dump();
        body.insert(body.size() - 2, size - body.size(), 'x');
        return body;
    };
    struct Case {
        const char* name;
        std::string body;
        FrameOrigin frame;
        std::optional<std::string> error;
        const char* report;
    };
    // The limit itself is still allowed, and one byte more is not. The oversized body from another
    // site gets the refusal, which shows that the origin is judged before the size. The nested
    // brackets are valid JSON one level too deep and are answered like a command without a name.
    const Case cases[] = {
        {"at the limit", padded(BridgeCommand::mostBytes), service, std::nullopt, nullptr},
        {"one byte over", padded(BridgeCommand::mostBytes + 1), service,
         std::string(PageBridgeController::tooLargeText), "page bridge too large"},
        {"far over", padded(4 << 20), service, std::string(PageBridgeController::tooLargeText),
         "page bridge too large"},
        {"far over from another site",
         padded(4 << 20),
         {false, "http", "localhost", 8080},
         std::string(PageBridgeController::refusedText),
         "page bridge refused"},
        {"nested past the depth",
         std::string(BridgeCommand::mostDepth + 1, '[') + std::string(BridgeCommand::mostDepth + 1, ']'),
         service, PageBridgeController::unknownText(""), "page bridge unknown"},
    };
    for (const auto& c : cases) {
        // Reports pile up over the cases, so each case is measured against the count before it.
        const auto before = reported.names().size();
        const auto reply = view.post(c.body, c.frame);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->error, c.error) << c.name;
        // Exactly one new report must have come. With none or several, the empty string is
        // compared instead and can't match the name.
        if (c.report)
            EXPECT_EQ(reported.names().size() == before + 1 ? reported.names().back() : "", c.report)
                << c.name;
        else
            EXPECT_EQ(reported.names().size(), before) << c.name;
        // Two cases in a row report "page bridge too large"; without this step the second would
        // fall into the first one's gap.
        queue.advance(PageBridgeController::reportGap);
    }
}

TEST_F(Bridge, AllowAnswersOnceThePermissionRequestIsOverWithThePermissionThen) {
    make();
    std::function<void()> finish;
    // Keeps the completion instead of calling it, which holds the permission request open until
    // the test ends it.
    bridge->onAllow = [&finish](std::function<void()> done) { finish = std::move(done); };
    std::optional<BridgeReply> allowed;
    // The reply comes later than the post, so it is delivered into a variable that outlives the
    // call. It stays empty until finish() runs.
    view.postKeeping(R"({"do":"allow"})", service, allowed);
    EXPECT_FALSE(allowed);
    EXPECT_THAT(reported.names(), ElementsAre("notifications asked from page"));
    // Meanwhile the page can ask for the state.
    EXPECT_EQ(result(view.post(R"({"do":"notifications"})", service))["permission"], "notAsked");
    // The model changes before the request is finished. The reply has to read the permission at
    // that later moment; one prepared when the page asked would say "notAsked".
    model.notificationPermission.set(AppModel::Permission::allowed);
    ASSERT_TRUE(finish);
    finish();
    EXPECT_EQ(result(allowed)["permission"], "allowed");
}

TEST_F(Bridge, TheStateGoesToTheServicesPageOncePerTurnAfterChanges) {
    make();
    view.commit("https://app.pelloro.example/inbox");
    // Runs whatever creating the controller or committing the address may have queued, so that the
    // scripts counted below come from the model's changes.
    queue.runPending();
    EXPECT_THAT(view.scripts, IsEmpty()) << "nothing at creation";

    model.notificationPermission.set(AppModel::Permission::allowed);
    model.delivery.set(AppModel::Delivery::starting);
    model.delivery.set(AppModel::Delivery::on);
    queue.runPending();
    // Three changes in one turn give one script with the last values; "starting" never reaches the
    // page.
    ASSERT_EQ(view.scripts.size(), 1u);
    const auto& script = view.scripts[0].source;
    const std::string prefix = "window.dispatchEvent(new CustomEvent('pelloro-mac', { detail: ";
    ASSERT_TRUE(script.starts_with(prefix) && script.ends_with(" }))")) << script;
    // Cuts out the JSON between the prefix and the four closing characters, a space, a brace and
    // two brackets. The check above has to stop the test first if either end differs.
    const auto detail =
        nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 4));
    // No onDeviceId is set in this test, so the id is sent as null and its key isn't left out.
    EXPECT_EQ(
        detail,
        (nlohmann::json{
            {"permission", "allowed"}, {"delivery", "on"}, {"deviceId", nullptr}, {"version", "1.4.2"}}));
}

TEST_F(Bridge, TheStateGoesNowhereButTheServicesExactOrigin) {
    make();
    for (const char* shown :
         {"https://checkout.payments.example/pay", "http://app.pelloro.example/inbox",
          "https://app.pelloro.example:8443/inbox", "https://mail.pelloro.example/inbox"}) {
        view.commit(shown);
        // Switches between two values, so that each address sees a real change that would be sent
        // if its origin were accepted. The first round goes from signedOut to on.
        model.delivery.set(model.delivery.get() == AppModel::Delivery::on ? AppModel::Delivery::waiting
                                                                          : AppModel::Delivery::on);
        queue.runPending();
        EXPECT_THAT(view.scripts, IsEmpty()) << shown;
    }
    // 443 is the default port of https, so naming it leaves the origin the same as that of the
    // base without a port.
    view.commit("https://app.pelloro.example:443/inbox");
    model.delivery.set(AppModel::Delivery::removed);
    queue.runPending();
    // One script, for this last change: the four held back earlier aren't sent late.
    EXPECT_EQ(view.scripts.size(), 1u);
}

} // namespace
} // namespace pelloro
