// The app delegate on fakes: the launch order, the single-copy rule, the launch choice, every entry of
// the action table, the callbacks between controllers, the menu keys and the status item.
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeAppearance.h"
#include "Fakes/FakeApplication.h"
#include "Fakes/FakeHotKey.h"
#include "Fakes/FakeInputMonitor.h"
#include "Fakes/FakeKeyboardLayout.h"
#include "Fakes/FakeLoginItemService.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeProcessRunner.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeStatusItem.h"
#include "Fakes/FakeTrash.h"
#include "Fakes/FakeWorkspace.h"
#include "Fakes/RecordingControllers.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/AppDelegate.h"
#include "PelloroCore/AppUpdate.h"
#include "Platform/Linux/CmsBundleSignature.h"
#include "Support/ReportsSince.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace fs = std::filesystem;

constexpr const char* base = "https://app.pelloro.example";
// The path lies inside the fixture's default bundle, /opt/Pelloro.app, and stands first in the
// arguments as a program's own path does.
constexpr const char* program = "/opt/Pelloro.app/Contents/MacOS/Pelloro";

// The calls from the first one that starts with `prefix` on.
std::vector<std::string> after(const std::vector<std::string>& calls, const std::string& prefix) {
    // The matching call itself is not part of the result: for "updater.start", "panel.show launch"
    // and the prefix "updater.start" the answer is just "panel.show launch". No match and a match
    // on the last call both give an empty list.
    auto at =
        std::find_if(calls.begin(), calls.end(), [&](const auto& call) { return call.starts_with(prefix); });
    return at == calls.end() ? std::vector<std::string>() : std::vector<std::string>(at + 1, calls.end());
}

// The fake application as the delegate sees it, with the single-copy check written to `log` when
// there is one.
class SeenApplication final : public Application {
public:
    // Keeps references, so both objects must outlive it. Because the log is a reference too, a log
    // the test assigns after construction is seen at the next call.
    SeenApplication(FakeApplication& fake, const CallLog& log) : fake_(fake), log_(log) {}
    bool anotherCopyIsRunning() const override {
        // The log is unset unless a test assigns it, and then the check leaves no entry. That
        // keeps the exact call lists of the other tests free of it.
        if (log_)
            log_->push_back("application.anotherCopyIsRunning");
        return fake_.anotherCopyIsRunning();
    }
    void askRunningCopyToComeForward(std::vector<std::string> flags) override {
        fake_.askRunningCopyToComeForward(std::move(flags));
    }
    void terminate() override { fake_.terminate(); }
    void setAccelerators(std::vector<Accelerator> keys) override { fake_.setAccelerators(std::move(keys)); }
    double systemUptime() const override { return fake_.systemUptime(); }

private:
    FakeApplication& fake_;
    const CallLog& log_;
};

// Builds the delegate on fakes that write their calls to one shared list. A test first sets the
// fields below (arguments, bundle, identifier, folders, settings), then calls make(), launched()
// and queue.runPending(). launch() does all of this for tests that start from a running app.
class AppDelegateTest : public ::testing::Test {
protected:
    // The facts are read from the fixture's fields at this moment, so a field changed after make()
    // does not alter facts already built. The makers come by value: the four set here are added to
    // the recording ones without touching the caller's set.
    std::unique_ptr<AppDelegate> make(ControllerMakers makers) {
        AppDelegate::Facts facts{
            .arguments = arguments,
            .bundle = bundle,
            .bundleIdentifier = identifier,
            .folders = folders,
            .serviceBase = base,
            .leftovers = leftovers,
        };
        // Writes its entry to the shared list, so the place of the tray item in the launch can be
        // checked. The raw pointer is taken before ownership moves to the caller; it lets a test
        // click the item or read its rows.
        makers.statusItem = [this] {
            controllers.log()->push_back("make statusItem");
            auto made = std::make_unique<FakeStatusItem>();
            made->setHost(trayHost);
            item = made.get();
            return made;
        };
        makers.hotKey = [this] {
            controllers.log()->push_back("make hotKey");
            auto made = std::make_unique<FakeHotKey>();
            hotKey = made.get();
            return made;
        };
        // Makes no entry in any log, so the exact call lists need not mention the appearance.
        makers.appearance = [this] {
            auto made = std::make_unique<FakeAppearance>();
            appearance = made.get();
            return made;
        };
        // Writes to platformLog and not to the shared list, because most tests compare that list
        // exactly. The launch order test makes the two the same list.
        makers.inputMonitor = [this] {
            if (platformLog)
                platformLog->push_back("make inputMonitor");
            auto made = std::make_unique<FakeInputMonitor>();
            input = made.get();
            return made;
        };
        // Installing on the desktop is replaced by an entry in the list, and trashed files go to a
        // folder under the temporary directory, so a test does not change the user's desktop or
        // trash.
        return std::make_unique<AppDelegate>(
            AppDelegate::Services{
                .application = seenApplication,
                .queue = queue,
                .settings = settings,
                .workspace = workspace,
                .layout = layout,
                .loginItems = loginItems,
                .reporter = reporter,
                .processes = processes,
                .trash = std::make_shared<FakeTrash>(fs::temp_directory_path() / "pelloro-delegate-trash"),
                .signature = signature,
                .installOnDesktop = [this] { controllers.log()->push_back("install on desktop"); },
                .installCopy = {},
            },
            facts, std::move(makers));
    }

    // Launches with the first run done and the icon shown, so the launch choice shows nothing, and
    // forgets the launch's calls and reports.
    void launch() {
        // Must be stored before the launch: without it the launch choice opens the welcome window.
        settings.set("firstRunDone", true);
        delegate = make(controllers.makers());
        delegate->launched();
        // launched() brings up the tray item and leaves the rest to the next turn. Without this
        // call the web, panel and other controllers would not exist yet when a test reaches for
        // them.
        queue.runPending();
        // From here on a test sees just what it causes itself. The controllers stay alive; what is
        // dropped is the list of their calls.
        controllers.clear();
        reported.forget();
    }

    // Returns the table by value, so a test can hold on to it after the delegate is gone.
    AppModel::Actions actions() { return delegate->model().actions.get(); }

    FakeApplication application;
    // Where the input monitor's making and the single-copy check are written; only the launch order
    // asks for them.
    CallLog platformLog;
    // Takes references to the two members above it and hands the delegate an Application that also
    // logs the single-copy check.
    SeenApplication seenApplication{application, platformLog};
    FakeMainQueue queue;
    FakeSettingsStore settings;
    FakeWorkspace workspace;
    FakeKeyboardLayout layout;
    FakeLoginItemService loginItems;
    Reporter reporter;
    // Watches the reporter declared just above, so it has to come after it.
    ReportsSince reported{reporter};
    FakeProcessRunner processes;
    // The real signature check, not a fake.
    std::shared_ptr<const BundleSignature> signature = std::make_shared<CmsBundleSignature>();
    // Like item, appearance and input, this does not own what it points to. It is set when the
    // delegate asks for the object and must not be used after delegate.reset() until another
    // launch has set it again.
    FakeHotKey* hotKey = nullptr;
    RecordingControllers controllers;
    FakeStatusItem* item = nullptr;
    // Whether the desktop shows status items when the item is made.
    bool trayHost = true;
    FakeAppearance* appearance = nullptr;
    FakeInputMonitor* input = nullptr;

    // Tests append their flags behind the program path.
    std::vector<std::string> arguments{program};
    // Outside the Applications folders set below, so by default a launch is reported with the
    // place "elsewhere".
    std::optional<fs::path> bundle = fs::path("/opt/Pelloro.app");
    // Unset by default. Tests set it to get a copy that updates itself, which is what makes the
    // launch offer the move to Applications.
    std::optional<std::string> identifier;
    BundlePlace::Folders folders = BundlePlace::Folders::forHome("/home/user");
    // Empty by default, so an ordinary launch has no places to search for remains of an earlier
    // run.
    Leftovers::Places leftovers;

    // Declared last, so it is destroyed first, while the fakes it was given references to still
    // exist.
    std::unique_ptr<AppDelegate> delegate;
};

// --- The launch ------------------------------------------------------------------------------------

// One order the launch depends on: `first` is called before `then`.
struct Before {
    // Both names must be the full text of a recorded call, since they are looked up by equality
    // and not by prefix.
    std::string first;
    std::string then;
};

// Checks the launch in two steps. First the list must hold exactly the expected calls, in whatever
// order; then a table names the pairs whose order matters. Calls that do not depend on each other
// can so be rearranged without breaking the test.
TEST_F(AppDelegateTest, LaunchMakesAndWiresEveryControllerOnceInTheOrdersThatMatter) {
    settings.set("firstRunDone", true);
    arguments.push_back("--show");
    // Sends the input monitor and the single-copy check to the same list as the controllers, so
    // their order can be compared. It has to happen before the launch that makes those calls.
    platformLog = controllers.log();
    auto makers = controllers.makers();
    std::vector<std::string> reportedAtStart;
    // Wraps the updater's maker to take a snapshot of the reports at the moment the updater
    // starts. The original maker is copied into the lambda because the assignment replaces it. It
    // runs first, so that controllers.updater is the new updater when the hook is set.
    makers.updater = [&, made = makers.updater](AppModel& model, SelfUpdater::PageBusy busy) {
        auto updater = made(model, std::move(busy));
        controllers.updater->whenStarted = [&] { reportedAtStart = reported.names(); };
        return updater;
    };
    delegate = make(makers);
    // The sign-in is made together with the delegate, so it is there before launched() runs.
    // Everything else in the list below waits for launched().
    EXPECT_THAT(controllers.calls(), ElementsAre("make google"));

    delegate->launched();
    queue.runPending();

    const auto& calls = controllers.calls();
    const std::string load = std::string("web.load ") + base + "/inbox";
    // Matches each entry once, so a controller made twice fails here just like one that is missing
    // or unexpected.
    EXPECT_THAT(calls,
                UnorderedElementsAre("make google", "make inputMonitor", "application.anotherCopyIsRunning",
                                     "install on desktop", "make web", "make panel", "make fullScreen",
                                     "panel.setFullScreen", "make windows", "make notifier", "make updater",
                                     "make hotKey", "make statusItem", load, "make device", "make bridge",
                                     "updater.start", "panel.show launch"));
    const Before orders[] = {
        // Keyboard navigation watches the app's input before any window exists.
        {"make inputMonitor", "make web"},
        {"make inputMonitor", "make windows"},
        // A second copy quits before it makes a controller (the second-copy test checks the rest).
        {"application.anotherCopyIsRunning", "make web"},
        // Each controller after those it is built on.
        {"make web", "make panel"},
        {"make panel", "make fullScreen"},
        {"make fullScreen", "panel.setFullScreen"},
        {"make notifier", "make device"},
        {"make web", "make bridge"},
        // The page is loading before the device registers and before the bridge speaks to it.
        {load, "make device"},
        {load, "make bridge"},
    };
    // A call that is not in the list gets the position one past the end. A missing second call
    // would therefore look correctly ordered, which is why the exact list is checked before this.
    const auto at = [&calls](const std::string& call) {
        return std::distance(calls.begin(), std::find(calls.begin(), calls.end(), call));
    };
    for (const auto& order : orders)
        EXPECT_LT(at(order.first), at(order.then)) << order.first << " before " << order.then;
    // What the launch shows comes last.
    EXPECT_EQ(calls.back(), "panel.show launch");
    // The panel knows its full-screen controller.
    EXPECT_EQ(controllers.panel->fullScreen.get(), controllers.fullScreen.get());
    // "launched" is queued before the updater starts.
    EXPECT_THAT(reportedAtStart, Contains("launched"));
    // A copy: the events are answered by value, and a reference into them would dangle.
    const auto events = reported.events();
    const auto launched = std::find_if(events.begin(), events.end(),
                                       [](const auto& event) { return event.name == "launched"; });
    // Stops the test here if the event is missing, since the next lines dereference the iterator.
    ASSERT_NE(launched, events.end());
    EXPECT_EQ(launched->props.at("place"), ReportValue("elsewhere"));
    EXPECT_EQ(launched->props.at("distribution"), ReportValue("download"));
    EXPECT_FALSE(application.accelerators.empty());
    ASSERT_NE(item, nullptr);
    // The delegate hands out the very item the maker returned.
    EXPECT_EQ(delegate->statusItem(), item);
    // Keyboard navigation watches the app's input from the start: Tab shows the focus rings.
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->watchCalls, 1);
    // A Tab key sent through the monitor has to reach the appearance, which proves that the two
    // are connected and not just made.
    input->send({InputEvent::Kind::keyDown, InputEvent::tab});
    EXPECT_TRUE(appearance->focusRingsShown());
}

// A staging folder a crash left in the Applications folder, and whether a launch removes it.
TEST_F(AppDelegateTest, WhatACrashLeftGoesOnlyOnceThisIsTheOnlyCopyRunning) {
    // Runs the same launch twice, first as the only copy and then as the second one. A staging
    // folder could belong to an update the running copy is in the middle of, so the second copy
    // has to leave it alone.
    for (const bool otherCopy : {false, true}) {
        SCOPED_TRACE(otherCopy ? "second copy" : "only copy");
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        const fs::path apps =
            fs::temp_directory_path() / ("pelloro-delegate-apps-" + std::to_string(::getpid()));
        const auto staging = apps / ".Pelloro.app.update-Ab12Cd";
        fs::create_directories(staging / "Pelloro.app/Contents");
        // Limits the search to the test's own folder: no temporary folder and no single files are
        // given.
        leftovers = {.applicationsFolders = {apps}, .temporaryFolder = {}, .files = {}, .identifier = "x"};
        auto log = CapturingLogSink::install();
        application.otherCopy = otherCopy;
        settings.set("firstRunDone", true);
        delegate = make(controllers.makers());

        delegate->launched();
        // Background work and the main queue are both run, so a removal that was merely put off
        // would show up for the second copy too.
        queue.runBackground();
        queue.runPending();

        // The folder survives exactly when another copy runs: false for the only copy, true for
        // the second. The log line below goes the opposite way.
        EXPECT_EQ(fs::exists(staging), otherCopy);
        EXPECT_EQ(
            log->contains(LogLevel::info, "app", "removed what an earlier run left: " + staging.string()),
            !otherCopy);
        // Ends this round's delegate before the folder is deleted and the next round makes a new
        // one.
        delegate.reset();
        fs::remove_all(apps);
    }
}

// Follows a second copy from launch to end. After the hand-over it makes no tray item, no
// shortcut, no menu keys and no report, and later events must not bring any of them to life.
TEST_F(AppDelegateTest, ASecondCopyAsksTheRunningOneForwardAndQuitsWithNothingMade) {
    auto log = CapturingLogSink::install();
    application.otherCopy = true;
    delegate = make(controllers.makers());

    delegate->launched();
    queue.runPending();

    EXPECT_TRUE(log->contains(LogLevel::info, "app", "another copy is running: quitting"));
    EXPECT_EQ(application.comeForwardRequests, 1);
    EXPECT_EQ(application.terminations, 1);
    EXPECT_THAT(controllers.calls(), ElementsAre("make google"));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(hotKey, nullptr);
    EXPECT_THAT(application.accelerators, IsEmpty());
    EXPECT_THAT(reported.names(), IsEmpty());
    // The actions stay the model's no-ops, and ending only logs.
    actions().togglePanel();
    // Quitting was already asked for once by the launch. The count staying at 1 shows that this
    // call did not reach the application.
    actions().quit();
    EXPECT_EQ(application.terminations, 1);
    // These two could have queued work for the next turn, so the queue is run before the list is
    // checked again.
    delegate->reopen();
    delegate->becameActive();
    queue.runPending();
    delegate->willTerminate();
    EXPECT_THAT(controllers.calls(), ElementsAre("make google"));
    EXPECT_TRUE(log->contains(LogLevel::info, "app", "quitting"));
}

TEST_F(AppDelegateTest, ASecondCopyHandsOverOnlyTheFlagsTheRunningOneHonours) {
    application.otherCopy = true;
    // "--background" has no meaning for a copy that is already running, so it is dropped. The
    // other two are passed on in the order they were given.
    arguments = {program, "--background", "--toggle", "--settings"};
    delegate = make(controllers.makers());
    delegate->launched();
    queue.runPending();
    EXPECT_EQ(application.comeForwardRequests, 1);
    EXPECT_THAT(application.handedOver, ElementsAre("--toggle", "--settings"));
    EXPECT_THAT(controllers.calls(), Not(Contains("install on desktop")))
        << "only the copy that runs is the one the desktop starts";
}

// The web engine and the panel take most of the launch; the tray item comes first, and what the item,
// the app's second start or the shortcut ask for before the rest is made does nothing.
TEST_F(AppDelegateTest, TheTrayIsUpBeforeAnyControllerAndTheRestFollowsOnTheNextTurn) {
    auto log = CapturingLogSink::install();
    settings.set("firstRunDone", true);
    arguments.push_back("--show");
    delegate = make(controllers.makers());

    // The queue is not run yet, so what follows sees the app between the tray item and the
    // controllers.
    delegate->launched();

    EXPECT_THAT(controllers.calls(), ElementsAre("make google", "make statusItem"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->visible());
    // The menu has to open at this point although the controllers behind its rows do not exist
    // yet.
    EXPECT_FALSE(item->openMenu().empty());
    // Two separate log lines mark the two stages: "tray ready" now, "launched" after the next
    // turn.
    EXPECT_TRUE(log->contains(LogLevel::info, "app", "tray ready"));
    EXPECT_FALSE(log->contains(LogLevel::info, "app", "launched"));
    // Each of these five would reach the panel or the windows, and neither is made yet. They must
    // neither crash nor be kept for later.
    item->click();
    delegate->reopen();
    delegate->secondStart({"--toggle"});
    delegate->secondStart({"--settings"});
    delegate->shortcutPressed()(UserTime{Seconds(1)});
    EXPECT_THAT(controllers.calls(), ElementsAre("make google", "make statusItem"));

    queue.runPending();

    EXPECT_THAT(controllers.calls(), Contains("make web"));
    // The early requests are not played back once the panel exists: the last call comes from the
    // launch's own "--show", not from "--toggle" or "--settings".
    EXPECT_EQ(controllers.calls().back(), "panel.show launch");
    EXPECT_TRUE(log->contains(LogLevel::info, "app", "launched"));
    // The second stage goes on with the item from the first stage and does not make another.
    EXPECT_EQ(std::count(controllers.calls().begin(), controllers.calls().end(), "make statusItem"), 1);
}

TEST_F(AppDelegateTest, TheCopyThatRunsInstallsItselfOnTheDesktopBeforeAnyController) {
    delegate = make(controllers.makers());
    delegate->launched();
    queue.runPending();
    // Held in one variable so that both searches and the subtraction below use iterators into the
    // same list.
    const auto calls = controllers.calls();
    const auto install = std::find(calls.begin(), calls.end(), "install on desktop");
    // Checked before the comparison: a missing entry would otherwise be counted as standing at the
    // end.
    ASSERT_NE(install, calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "install on desktop"), 1);
    EXPECT_LT(install - calls.begin(), std::find(calls.begin(), calls.end(), "make web") - calls.begin());
}

struct ChoiceCase {
    std::string name;
    std::vector<std::string> flags;
    // Empty means the key is not stored at all, which is not the same as a stored false. The same
    // goes for the other optional fields here.
    std::optional<bool> firstRunDone;  // stored before the launch
    std::optional<bool> showInMenuBar; // stored before the launch
    // With no flag, 60 counts as a start at login and 3600 does not, as the cases below show.
    double uptime = 3600;              //
    // The bundle stays at /opt/Pelloro.app in each case, so setting an identifier is enough to get
    // a copy that would like to be moved.
    bool updatesItselfOutsideApplications = false;
    std::vector<std::string> shown;        // the calls after "updater.start"
    std::optional<bool> firstRunDoneAfter; // stored after the launch
};

// Takes the whole fixture over and adds the case as a parameter, so each case starts with fresh
// fakes and settings.
class LaunchChoiceTest : public AppDelegateTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LaunchChoiceTest, ShowsWhatTheChoiceSays) {
    const auto& c = GetParam();
    for (const auto& flag : c.flags)
        arguments.push_back(flag);
    // An empty optional writes nothing, so the launch meets a missing key as it would on a new
    // installation.
    if (c.firstRunDone)
        settings.set("firstRunDone", *c.firstRunDone);
    if (c.showInMenuBar)
        settings.set("showInMenuBar", *c.showInMenuBar);
    application.uptime = c.uptime;
    if (c.updatesItselfOutsideApplications)
        identifier = "com.pelloro.mac";
    delegate = make(controllers.makers());

    delegate->launched();
    queue.runPending();

    // Looks just at what follows the updater's start, because the calls before it are the same
    // work at each launch and are covered above.
    EXPECT_EQ(after(controllers.calls(), "updater.start"), c.shown);
    // Comparing optionals tells "never stored" from "stored false", so a case that must leave the
    // first run open fails if anything is written.
    EXPECT_EQ(settings.get<bool>("firstRunDone"), c.firstRunDoneAfter);
}

// The cases fix which rule wins. "--show" beats "--settings", which beats "--background". A
// background or login start shows nothing, even for a copy that would be offered the move. Without
// a flag and with the first run open, a copy that updates itself outside Applications gets the
// move window, another the welcome window. Once the first run is done, a hidden icon opens the
// settings, as there is no icon to click. Settings and "--background" mark the first run as done;
// "--show" and a login start do not.
INSTANTIATE_TEST_SUITE_P(
    AppDelegate, LaunchChoiceTest,
    ::testing::Values(
        ChoiceCase{"show", {"--show"}, true, {}, 3600, false, {"panel.show launch"}, true},
        ChoiceCase{
            "showBeatsSettings", {"--settings", "--show"}, {}, {}, 3600, false, {"panel.show launch"}, {}},
        ChoiceCase{"settingsMarksFirstRun",
                   {"--settings"},
                   {},
                   {},
                   3600,
                   false,
                   {"panel.hide settings", "windows.openSettings"},
                   true},
        ChoiceCase{"settingsBeatsBackground",
                   {"--background", "--settings"},
                   {},
                   {},
                   3600,
                   false,
                   {"panel.hide settings", "windows.openSettings"},
                   true},
        ChoiceCase{"backgroundMarksFirstRun", {"--background"}, {}, {}, 3600, true, {}, true},
        ChoiceCase{"loginByUptimeMarksNothing", {}, {}, {}, 60, true, {}, {}},
        ChoiceCase{"loginByEntryFlag", {"--login"}, {}, {}, 3600, false, {}, {}},
        ChoiceCase{"firstRun", {}, {}, {}, 3600, false, {"windows.openFirstRun"}, {}},
        ChoiceCase{"iconHiddenOpensSettings",
                   {},
                   true,
                   false,
                   3600,
                   false,
                   {"panel.hide settings", "windows.openSettings"},
                   true},
        ChoiceCase{"iconShownShowsNothing", {}, true, true, 3600, false, {}, true},
        ChoiceCase{"outsideApplicationsOffersTheMove",
                   {},
                   {},
                   {},
                   3600,
                   true,
                   {"windows.openMoveToApplications"},
                   {}}),
    [](const auto& param) { return param.param.name; });

TEST_F(AppDelegateTest, TheWelcomeWindowOpensThePanelWithTheSourceFirstRun) {
    delegate = make(controllers.makers());
    delegate->launched();
    queue.runPending();
    // Drops the launch's own calls, among them the opening of the welcome window.
    controllers.clear();

    controllers.windows->firstRunFinished();

    EXPECT_THAT(controllers.calls(), ElementsAre("panel.show first run"));
}

TEST_F(AppDelegateTest, DecliningTheMoveLeadsToWelcomeOnlyWhileTheFirstRunIsNotDone) {
    identifier = "com.pelloro.mac";
    delegate = make(controllers.makers());
    delegate->launched();
    queue.runPending();
    // Copied once and called twice below, so both answers come from the same callback.
    auto declined = controllers.windows->moveDeclined;
    controllers.clear();

    declined();
    EXPECT_THAT(controllers.calls(), ElementsAre("windows.openFirstRun"));

    controllers.clear();
    // The callback has to read the setting when it is called, not when it was wired: the same
    // callback that opened the welcome window a moment ago now does nothing.
    settings.set("firstRunDone", true);
    declined();
    EXPECT_THAT(controllers.calls(), IsEmpty());
}

TEST_F(AppDelegateTest, ACopyInApplicationsThatUpdatesItselfGoesStraightToWelcome) {
    const auto root = fs::temp_directory_path() / ("pelloro-apps-" + std::to_string(::getpid()));
    fs::create_directories(root / "Applications/Pelloro.app");
    // The folder and the bundle must be changed together, since a copy counts as being in
    // Applications by where its bundle lies in relation to these folders.
    folders.systemApplications = root / "Applications";
    bundle = root / "Applications/Pelloro.app";
    identifier = "com.pelloro.mac";
    delegate = make(controllers.makers());

    delegate->launched();
    queue.runPending();

    // With the same identifier but outside Applications the launch offers the move instead, as the
    // case "outsideApplicationsOffersTheMove" shows.
    EXPECT_THAT(after(controllers.calls(), "updater.start"), ElementsAre("windows.openFirstRun"));
    EXPECT_TRUE(delegate->model().inApplications.get());
    // The first launch from Applications turns open at login on, before the launch is reported.
    EXPECT_EQ(loginItems.current, LoginItemService::Status::enabled);
    EXPECT_EQ(delegate->model().loginItem.get(), LoginItemState::on);
    EXPECT_THAT(reported.names(), ElementsAre("open at login on", "launched"));
    // The last event is "launched", by the order checked one line above.
    EXPECT_EQ(reported.events().back().props.at("place"), ReportValue("applications"));
    fs::remove_all(root);
}

// --- Reopen, active, ending --------------------------------------------------------------------------

TEST_F(AppDelegateTest, ReopenShowsThePanelOrSettingsWhenTheIconIsHidden) {
    launch();
    delegate->reopen();
    EXPECT_THAT(controllers.calls(), ElementsAre("panel.show reopen"));

    controllers.clear();
    // Hiding the icon while the app runs is enough to change what reopen does; no new launch is
    // needed.
    actions().setShowInMenuBar(false);
    delegate->reopen();
    EXPECT_THAT(controllers.calls(), ElementsAre("panel.hide settings", "windows.openSettings"));

    // In full screen the panel path brings the full-screen window forward instead.
    controllers.clear();
    // The icon is still hidden here, and yet the settings do not open: full screen is looked at
    // before the icon.
    controllers.fullScreen->flow = FullScreenFlow::Mode::fullScreen;
    delegate->reopen();
    EXPECT_THAT(controllers.calls(), ElementsAre("panel.show reopen"));
}

TEST_F(AppDelegateTest, ASecondStartDoesWhatItsFlagsAsk) {
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> calls;
    };
    // Flags given to a running copy are weighed as at a launch, so "--settings" wins over
    // "--toggle" even when it comes second. A start without flags is treated like reopening the
    // app.
    for (const auto& [flags, calls] : std::vector<Case>{
             {{}, {"panel.show reopen"}},
             {{"--show"}, {"panel.show launch"}},
             {{"--settings"}, {"panel.hide settings", "windows.openSettings"}},
             {{"--toggle"}, {"panel.toggle command"}},
             {{"--toggle", "--settings"}, {"panel.hide settings", "windows.openSettings"}},
         }) {
        launch();
        delegate->secondStart(flags);
        EXPECT_EQ(controllers.calls(), calls) << ::testing::PrintToString(flags);
        // The fixture's raw pointers lead nowhere after this; launch() at the top of the next
        // round sets them again.
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, BecomingActiveRefreshesThePermissionOnTheNextTurn) {
    launch();
    delegate->becameActive();
    // Nothing may happen inside the call itself; the refresh is queued and runs in the turn below.
    EXPECT_THAT(controllers.calls(), IsEmpty());
    queue.runPending();
    EXPECT_THAT(controllers.calls(), ElementsAre("notifier.refreshPermission"));
}

TEST_F(AppDelegateTest, EndingLogsAndTellsFullScreenTheUpdaterAndTheNotifier) {
    launch();
    // Installed after the launch, so the log holds just what ending writes.
    auto log = CapturingLogSink::install();
    delegate->willTerminate();
    EXPECT_TRUE(log->contains(LogLevel::info, "app", "quitting"));
    // The order is part of the check: full screen is told first, then the updater, then the
    // notifier.
    EXPECT_THAT(controllers.calls(),
                ElementsAre("fullScreen.quitting", "updater.quitting", "notifier.quitting"));
}

// --- The action table --------------------------------------------------------------------------------

struct ActionCase {
    std::string name;
    // Gets the table by reference, which is why the test below keeps its own copy in a variable.
    std::function<void(AppModel::Actions&)> run;
    // The last word of many entries is the source the action passes on, so a wrong source fails as
    // surely as a wrong controller.
    std::vector<std::string> calls;
    std::vector<std::string> reports;
};

class ActionTableTest : public AppDelegateTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionTableTest, ReachesItsControllerWithItsSource) {
    launch();
    // Stored after the launch, so "notifier.sendTest device-7" shows that the id is read when the
    // action runs.
    settings.set("macDeviceId", "device-7");
    auto table = actions();
    GetParam().run(table);
    // Some actions queue their work, such as those for the permission and the test notification.
    // Without this turn their lists would be empty.
    queue.runPending();
    // Compared exactly, so an action that also touches a second controller fails.
    EXPECT_EQ(controllers.calls(), GetParam().calls);
    EXPECT_EQ(reported.names(), GetParam().reports);
}

// Opening settings or the about window first hides the panel, with the destination as the reason.
// Actions that leave the app, such as opening the login items, reach the workspace and not a
// controller, so they show up here as reports alone. Restarting to update with nothing staged
// turns into a check for updates.
INSTANTIATE_TEST_SUITE_P(
    AppDelegate, ActionTableTest,
    ::testing::Values(
        ActionCase{"togglePanel", [](auto& a) { a.togglePanel(); }, {"panel.toggle menu"}, {}},
        ActionCase{"showPanel", [](auto& a) { a.showPanel(); }, {"panel.show menu"}, {}},
        ActionCase{"reload", [](auto& a) { a.reload(); }, {"web.reload"}, {}},
        ActionCase{"openSettings",
                   [](auto& a) { a.openSettings(); },
                   {"panel.hide settings", "windows.openSettings"},
                   {}},
        ActionCase{
            "openAbout", [](auto& a) { a.openAbout(); }, {"panel.hide about", "windows.openAbout"}, {}},
        ActionCase{"allowNotifications",
                   [](auto& a) { a.allowNotifications(); },
                   {"notifier.requestPermission"},
                   {}},
        ActionCase{"openNotificationSettings",
                   [](auto& a) { a.openNotificationSettings(); },
                   {},
                   {"notification settings opened"}},
        ActionCase{"turnNotificationsBackOn",
                   [](auto& a) { a.turnNotificationsBackOn(); },
                   {"device.turnBackOn"},
                   {}},
        ActionCase{"sendTestNotification",
                   [](auto& a) { a.sendTestNotification(); },
                   {"notifier.sendTest device-7"},
                   {}},
        ActionCase{"openPage",
                   [](auto& a) { a.openPage("/inbox/compose"); },
                   {"web.openPath /inbox/compose", "panel.show settings"},
                   {}},
        ActionCase{"openInBrowserWithoutAPage",
                   [](auto& a) { a.openInBrowser(); },
                   {"panel.hide open in browser"},
                   {}},
        ActionCase{"putPanelBack", [](auto& a) { a.putPanelBack(); }, {"panel.putBack"}, {}},
        ActionCase{
            "enterFullScreen", [](auto& a) { a.enterFullScreen("strip"); }, {"fullScreen.enter strip"}, {}},
        ActionCase{"leaveFullScreen",
                   [](auto& a) { a.leaveFullScreen("strip"); },
                   {"fullScreen.leave strip showPanel"},
                   {}},
        ActionCase{"showInMenuBar", [](auto& a) { a.setShowInMenuBar(true); }, {}, {"menu bar icon shown"}},
        ActionCase{
            "hideFromMenuBar", [](auto& a) { a.setShowInMenuBar(false); }, {}, {"menu bar icon hidden"}},
        ActionCase{"openLoginItems", [](auto& a) { a.openLoginItems(); }, {}, {"login items opened"}},
        ActionCase{"checkForUpdates", [](auto& a) { a.checkForUpdates(); }, {"updater.check asked"}, {}},
        ActionCase{"restartToUpdateWithNothingStagedChecks",
                   [](auto& a) { a.restartToUpdate(); },
                   {"updater.check asked"},
                   {}},
        ActionCase{"downloadUpdate", [](auto& a) { a.downloadUpdate(); }, {}, {"update download opened"}}),
    [](const auto& param) { return param.param.name; });

TEST_F(AppDelegateTest, TasksOfActionsRunOnTheNextTurn) {
    launch();
    actions().allowNotifications();
    actions().sendTestNotification();
    // The actions return before the notifier is called.
    EXPECT_THAT(controllers.calls(), IsEmpty());
    queue.runPending();
    // No device id is stored in this test, and the test notification is still sent, with "(none)"
    // in place of the id.
    EXPECT_THAT(controllers.calls(), ElementsAre("notifier.requestPermission", "notifier.sendTest (none)"));
}

TEST_F(AppDelegateTest, ActionsThatOpenThingsOutside) {
    launch();
    controllers.web->page = "https://app.pelloro.example/inbox/t/42";
    actions().openInBrowser();
    controllers.updater->download = "http://127.0.0.1:8081/mac/Pelloro-58.zip";
    actions().downloadUpdate();
    actions().openNotificationSettings();
    actions().openLoginItems();
    // Without a download address the second downloadUpdate() must open nothing, so the list below
    // ends at two entries.
    controllers.updater->download.reset();
    actions().downloadUpdate();

    EXPECT_THAT(workspace.opened, ElementsAre("https://app.pelloro.example/inbox/t/42",
                                              "http://127.0.0.1:8081/mac/Pelloro-58.zip"));
    // The notification settings are opened for this identifier although the fixture's own
    // identifier is unset here.
    EXPECT_THAT(workspace.notificationSettings, ElementsAre("com.pelloro.mac"));
    EXPECT_EQ(workspace.loginItems, 1);
    // Of the actions above, opening the page in the browser is the one that hides the panel.
    EXPECT_THAT(controllers.calls(), ElementsAre("panel.hide open in browser"));
}

TEST_F(AppDelegateTest, RestartToUpdateInstallsAStagedUpdateAndQuitTerminates) {
    launch();
    // With an update staged the same action installs it; with none it asks for a check, as the
    // action table shows.
    controllers.updater->staged = true;
    actions().restartToUpdate();
    EXPECT_THAT(controllers.calls(), ElementsAre("updater.install restart reopen"));
    actions().quit();
    EXPECT_EQ(application.terminations, 1);
}

// Forgetting the removal and the cookie is the device's own (DeviceRegistrationTest.TurningBackOn...): the
// delegate leaves the device's keys alone.
TEST_F(AppDelegateTest, TurningNotificationsBackOnLeavesItToTheDevice) {
    launch();
    settings.set("macDeviceRemoved", true);
    controllers.device->cookie = "session-1";
    // Counted after the test's own writes, so a single write by the delegate would change the
    // number.
    const int writes = settings.writes();
    actions().turnNotificationsBackOn();
    EXPECT_THAT(controllers.calls(), ElementsAre("device.turnBackOn"));
    EXPECT_EQ(settings.writes(), writes);
}

// Copies of the action table and of the callbacks may outlive the delegate, so they must notice
// that it is gone. Those that owe an answer still have to give one, or their caller would wait
// forever.
TEST_F(AppDelegateTest, ActionsAndCallbacksDoNothingOnceTheDelegateIsGone) {
    launch();
    // These are taken while the delegate lives; after the reset there is nothing left to ask for
    // them.
    auto table = actions();
    auto open = controllers.notifier->onOpen;
    auto deviceId = controllers.bridge->onDeviceId;
    auto busy = controllers.updater->pageBusy;
    auto pressed = delegate->shortcutPressed();
    // Stored so that the empty device id further down comes from the missing delegate and not from
    // a missing setting.
    settings.set("macDeviceId", "device-7");
    delegate.reset();

    table.togglePanel();
    table.openSettings();
    table.openPage("/inbox");
    table.enterFullScreen("menu");
    table.checkForUpdates();
    table.allowNotifications();
    pressed({Seconds(3)});
    // No refusal text comes back, which is the same answer as for an accepted shortcut.
    EXPECT_EQ(table.setShortcut(Shortcut::standard), std::nullopt);
    std::optional<PageNews::Opened> answer;
    open("https://app.pelloro.example/inbox/t/1", std::nullopt, {Seconds(3)},
         [&](PageNews::Opened a) { answer = a; });
    EXPECT_EQ(answer, PageNews::Opened::notHere);
    EXPECT_EQ(deviceId(), std::nullopt);
    // The outer optional tells whether an answer came at all, the inner one is the answer. An
    // empty inner value means that it is not known whether the page is busy.
    std::optional<std::optional<bool>> busyAnswer;
    busy([&](std::optional<bool> b) { busyAnswer = b; });
    ASSERT_TRUE(busyAnswer.has_value());
    EXPECT_EQ(*busyAnswer, std::nullopt);
    // Anything the calls above had queued would run here and show up in the list.
    queue.runPending();
    EXPECT_THAT(controllers.calls(), IsEmpty());
}

TEST_F(AppDelegateTest, ADelegateGoneWithWorkPendingLeavesNoControllerAliveAndRunsNothing) {
    launch();
    actions().allowNotifications();
    actions().sendTestNotification();
    delegate->becameActive();
    controllers.device->onTellPage({PageNews{}});
    delegate->model().newMail.set(true);
    delegate->model().online.set(false);
    // The six calls above leave six tasks in the queue, so the delegate really goes away with work
    // waiting.
    ASSERT_EQ(queue.postedCount(), 6u);
    ASSERT_THAT(controllers.alive(), ElementsAre("google", "web", "panel", "fullScreen", "windows",
                                                 "notifier", "updater", "device", "bridge"));

    delegate.reset();

    // A queued task that owned a controller would keep it alive past the reset. Each survivor is
    // named, which points to the task that holds it.
    for (const auto& name : controllers.alive())
        ADD_FAILURE() << name << " outlived the delegate";
    // The tasks are still in the queue and run now, after their controllers are gone; each has to
    // notice this and do nothing.
    queue.runPending();
    EXPECT_THAT(controllers.calls(), IsEmpty());
}

TEST_F(AppDelegateTest, ShortcutActionsReachTheShortcutController) {
    launch();
    ASSERT_NE(hotKey, nullptr);
    EXPECT_EQ(hotKey->current(), Shortcut::standard);

    // A press of the registered keys toggles the panel.
    EXPECT_TRUE(hotKey->press(Seconds(7)));
    EXPECT_THAT(controllers.calls(), ElementsAre("panel.toggle shortcut"));

    const Shortcut optionCommandK{40, Shortcut::Modifiers::option | Shortcut::Modifiers::command};
    // Makes the fake behave as if another app had already registered these keys.
    hotKey->take(optionCommandK);
    auto refusal = actions().setShortcut(optionCommandK);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("Another app already uses"), std::string::npos) << *refusal;
    // A refused shortcut must not cost the user the old one: the standard keys are still
    // registered.
    EXPECT_EQ(hotKey->current(), Shortcut::standard);

    hotKey->release(optionCommandK);
    EXPECT_EQ(actions().setShortcut(optionCommandK), std::nullopt);
    // The model follows once the keys are registered, so what the app shows agrees with what
    // works.
    EXPECT_EQ(delegate->model().shortcut.get(), optionCommandK);

    actions().pauseShortcut(true);
    // While paused no keys are registered at all. Resuming brings back the chosen keys, not the
    // standard ones.
    EXPECT_EQ(hotKey->current(), std::nullopt);
    actions().pauseShortcut(false);
    EXPECT_EQ(hotKey->current(), optionCommandK);
}

TEST_F(AppDelegateTest, OpenAtLoginFollowsTheActionAndIsRefreshedOnBecomingActive) {
    launch();
    actions().setOpenAtLogin(true);
    // A copy outside Applications is never registered; the model says why.
    EXPECT_EQ(delegate->model().loginItem.get(), LoginItemState::notInApplications);
    // The decision is stored although nothing could be registered.
    EXPECT_EQ(settings.get<bool>("openAtLoginDecided"), true);
    delegate->becameActive();
    EXPECT_EQ(delegate->model().loginItem.get(), LoginItemState::notInApplications);
}

TEST_F(AppDelegateTest, WithoutABundleThereIsNothingToMove) {
    bundle = std::nullopt;
    // launch() calls make(), so the bundle has to be cleared before it.
    launch();
    EXPECT_FALSE(delegate->model().inApplications.get());
    actions().moveToApplications();
    // With no bundle the action ends without starting a move, and the state stays idle.
    EXPECT_EQ(delegate->model().move.get(), AppModel::Move::idle());
}

// --- Callbacks between controllers ------------------------------------------------------------------

TEST_F(AppDelegateTest, AShortcutPressTogglesThePanelWithThePressInstantAndEventTime) {
    launch();
    delegate->shortcutPressed()({Seconds(42), 4242});
    EXPECT_THAT(controllers.calls(), ElementsAre("panel.toggle shortcut"));
    // Both parts of the time have to arrive unchanged: the instant of the press and the event
    // time.
    EXPECT_EQ(controllers.panel->started, (UserTime{Seconds(42), 4242}));
}

TEST_F(AppDelegateTest, ANotificationThePageOpensInPlaceShowsThePanelWithoutLoading) {
    launch();
    std::optional<PageNews::Opened> answer;
    PageNews news{};
    news.kind = PageNews::Kind::open;
    // The click's timestamp from the notification server lets the panel take the focus.
    controllers.notifier->onOpen("https://app.pelloro.example/inbox/t/9", news, {Seconds(5), 5005},
                                 [&](PageNews::Opened opened) { answer = opened; });
    // The page is asked first. Until it answers, the panel stays as it is and the notifier gets no
    // reply.
    EXPECT_THAT(controllers.calls(), ElementsAre("web.tell 1"));
    EXPECT_EQ(answer, std::nullopt);

    // Plays the page's answer through the callback kept by the recording controller. The number in
    // "web.tell 1" is how many pieces of news were handed over.
    controllers.web->told.front().second({.inPlace = true, .instant = true});
    // No "web.open" appears: the page already shows the message, and loading its address would do
    // the work again.
    EXPECT_THAT(controllers.calls(), ElementsAre("web.tell 1", "panel.show notification"));
    EXPECT_EQ(controllers.panel->started, (UserTime{Seconds(5), 5005}));
    EXPECT_EQ(answer, (PageNews::Opened{true, true}));
}

TEST_F(AppDelegateTest, ANotificationThePageDidNotOpenLoadsItsAddress) {
    launch();
    PageNews news{};
    news.kind = PageNews::Kind::open;
    std::optional<PageNews::Opened> answer;
    controllers.notifier->onOpen("https://app.pelloro.example/inbox/t/9", news, {Seconds(1)},
                                 [&](PageNews::Opened opened) { answer = opened; });
    // The page's refusal leads to the fallback: the address is loaded first and the panel shown
    // after it, with the same source as before.
    controllers.web->told.front().second(PageNews::Opened::notHere);
    EXPECT_THAT(controllers.calls(),
                ElementsAre("web.tell 1", "web.open https://app.pelloro.example/inbox/t/9",
                            "panel.show notification"));

    controllers.clear();
    // Without news there is nothing the page could open in place, so it is not asked and the
    // address is loaded at once.
    controllers.notifier->onOpen("https://app.pelloro.example/inbox/t/10", std::nullopt, {Seconds(2), 2002},
                                 [&](PageNews::Opened opened) { answer = opened; });
    EXPECT_THAT(controllers.calls(),
                ElementsAre("web.open https://app.pelloro.example/inbox/t/10", "panel.show notification"));
    EXPECT_EQ(controllers.panel->started, (UserTime{Seconds(2), 2002}));
    EXPECT_EQ(answer, PageNews::Opened::notHere);
}

TEST_F(AppDelegateTest, PageNewsFromTheDeviceGoesToThePageOnTheNextTurnAndNoneStartsNothing) {
    launch();
    // An empty list must not even queue a task, which is why the queue is counted and not just the
    // calls.
    controllers.device->onTellPage({});
    EXPECT_EQ(queue.postedCount(), 0u);

    controllers.device->onTellPage({PageNews{}, PageNews{}});
    EXPECT_THAT(controllers.calls(), IsEmpty());
    queue.runPending();
    // Both pieces of news go to the page in one call.
    EXPECT_THAT(controllers.calls(), ElementsAre("web.tell 2"));
}

TEST_F(AppDelegateTest, ThePageBridgeAsksTheNotifierAndReadsTheStoredDeviceId) {
    launch();
    EXPECT_EQ(controllers.bridge->onDeviceId(), std::nullopt);
    settings.set("macDeviceId", "device-7");
    // The id is read at each question, so a device registered after the launch is known without
    // wiring the bridge again.
    EXPECT_EQ(controllers.bridge->onDeviceId(), "device-7");

    bool done = false;
    controllers.bridge->onAllow([&] { done = true; });
    // Reached without running the queue: the bridge's request goes to the notifier directly,
    // unlike the action of the same purpose, which waits a turn.
    EXPECT_TRUE(done);
    EXPECT_THAT(controllers.calls(), ElementsAre("notifier.requestPermission"));
}

TEST_F(AppDelegateTest, ThePageBusyQuestionAsksThePageStateWhenThereIsAPageUpdater) {
    launch();
    std::vector<std::optional<bool>> answers;
    auto ask = [&] {
        controllers.updater->pageBusy([&](std::optional<bool> busy) { answers.push_back(busy); });
    };
    ask();
    // With no page updater there is nobody to ask, so the answer is "not known", and it comes at
    // once.
    EXPECT_THAT(answers, ElementsAre(std::nullopt));

    controllers.web->pageUpdater = std::make_unique<RecordingPageUpdater>();
    ask();
    ask();
    // Guards the two index accesses below. It also shows that two questions can wait side by side
    // without one replacing the other.
    ASSERT_EQ(controllers.web->pageUpdater->pending.size(), 2u);
    // The last field says that the page is busy, and it is passed on as the answer. The next
    // question gets no page state and so stays "not known".
    controllers.web->pageUpdater->pending[0](PageUpdate::PageState{"7", "/inbox", true});
    controllers.web->pageUpdater->pending[1](std::nullopt);
    EXPECT_THAT(answers, ElementsAre(std::nullopt, true, std::nullopt));
}

TEST_F(AppDelegateTest, GoogleSignInStartsFromTheShownPageAndFinishesInThePanel) {
    launch();
    // The sign-in remembers this page, not the address the page asked to open, so the user can
    // come back to it.
    controllers.web->shown = "https://app.pelloro.example/inbox/t/3";
    controllers.web->onGoogleSignIn("https://app.pelloro.example/auth/google");
    // The browser's callback reaches the sign-in; its finish address is loaded, keeping only the page.
    delegate->openAddress("pelloro-mac://google?token=t");
    // Stands in for the end of the sign-in in the browser. The finish address is loaded with the
    // remembered page beside it, and the panel is shown last.
    controllers.google->onFinish("https://app.pelloro.example/api/mac/google/finish?token=t&proof=p",
                                 "https://app.pelloro.example/inbox/t/3");
    EXPECT_THAT(
        controllers.calls(),
        ElementsAre("google.start https://app.pelloro.example/inbox/t/3",
                    "google.callback pelloro-mac://google?token=t",
                    "web.loadSignIn https://app.pelloro.example/api/mac/google/finish?token=t&proof=p "
                    "keeping https://app.pelloro.example/inbox/t/3",
                    "panel.show sign-in"));
}

// --- Main menu keys ----------------------------------------------------------------------------------

TEST_F(AppDelegateTest, MenuKeysReachTheActionsTheWebViewAndTheApp) {
    launch();
    struct Key {
        std::string accelerator;
        std::vector<std::string> calls;
    };
    for (const auto& key : std::vector<Key>{
             {"<Control>comma", {"panel.hide settings", "windows.openSettings"}},
             {"<Control>r", {"web.reload"}},
             {"<Control>c", {"web.editingCommand Copy"}},
             {"<Control><Shift>z", {"web.editingCommand Redo"}},
             {"<Control><Super>f", {"fullScreen.enter keyboard"}},
         }) {
        SCOPED_TRACE(key.accelerator);
        controllers.clear();
        // press() is true when a registered key was found, so a missing key and a key with the
        // wrong action fail on different lines.
        EXPECT_TRUE(application.press(key.accelerator));
        EXPECT_EQ(controllers.calls(), key.calls);
    }
    ASSERT_NE(application.find("<Control>v"), nullptr);
    // Editing keys carry the name of their command, while an ordinary key such as reload leaves it
    // empty.
    EXPECT_EQ(application.find("<Control>v")->editingCommand, "Paste");
    EXPECT_EQ(application.find("<Control>r")->editingCommand, "");

    EXPECT_TRUE(application.press("<Control>q"));
    EXPECT_EQ(application.terminations, 1);
}

TEST_F(AppDelegateTest, ZoomKeysStepWithinTheBoundsStoreAndReapplyTheStyle) {
    launch();
    // Starts less than a step below the upper bound, so the next press has to stop at 2.0.
    controllers.web->zoomFactor = 1.95;
    application.press("<Control>plus");
    EXPECT_DOUBLE_EQ(controllers.web->zoomFactor, 2.0);
    // "equal" zooms in just as "plus" does. At the bound the value stays at 2.0, yet zoom and
    // inset are applied once more, which gives the two equal pairs below.
    application.press("<Control>equal");
    EXPECT_DOUBLE_EQ(controllers.web->zoomFactor, 2.0);
    EXPECT_EQ(settings.get<double>("pageZoom"), 2.0);
    EXPECT_THAT(controllers.calls(),
                ElementsAre("web.setZoom", "web.applyTopInset", "web.setZoom", "web.applyTopInset"));

    application.press("<Control>0");
    EXPECT_EQ(settings.get<double>("pageZoom"), 1.0);
    // More presses than the way from 1.0 down to 0.6 needs, so the last ones run into the lower
    // bound.
    for (int i = 0; i < 6; ++i)
        application.press("<Control>minus");
    // Repeated steps in binary floating point can end a rounding error away from 0.6, so the
    // comparison allows for that.
    EXPECT_DOUBLE_EQ(controllers.web->zoomFactor, 0.6);
    EXPECT_DOUBLE_EQ(*settings.get<double>("pageZoom"), 0.6);
}

// --- Status item -------------------------------------------------------------------------------------

TEST_F(AppDelegateTest, StatusItemFollowsTheStoredChoiceAndHidingSurvivesARelaunch) {
    settings.set("showInMenuBar", "yes"); // not a boolean: counts as shown
    launch();
    EXPECT_TRUE(item->visible());
    EXPECT_EQ(item->iconName(), "MenuBarIcon");
    EXPECT_EQ(item->accessibilityText(), "Pelloro");

    actions().setShowInMenuBar(false);
    EXPECT_FALSE(item->visible());
    EXPECT_FALSE(delegate->model().showInMenuBar.get());
    EXPECT_EQ(settings.get<bool>("showInMenuBar"), false);
    // Hiding is reported once, and the unreadable setting read at launch caused no report.
    EXPECT_THAT(reported.names(), ElementsAre("menu bar icon hidden"));

    // The settings store stays as it is, so the next launch() acts like starting the app again
    // with the choice kept.
    delegate.reset();
    // Also points item at the new status item; the one used above went with its delegate.
    launch();
    EXPECT_FALSE(item->visible());
    EXPECT_FALSE(delegate->model().showInMenuBar.get());
}

TEST_F(AppDelegateTest, AClickTogglesThePanelFromTheMenuBar) {
    launch();
    // Moves the queue's clock, from which the click takes its instant.
    queue.advance(Seconds(5));
    item->click();
    EXPECT_THAT(controllers.calls(), ElementsAre("panel.toggle menu bar"));
    // The tray's click comes with no event time: the panel takes the server's.
    EXPECT_EQ(controllers.panel->started, (UserTime{Seconds(5), 0}));
}

TEST_F(AppDelegateTest, StatusMenuIsBuiltFromTheModelAtEachOpeningAndOnChanges) {
    launch();
    auto& model = delegate->model();
    // Brings the model into a state without extra rows, so the list below is the plain menu. The
    // queue is run so that no rebuild is left waiting.
    model.notificationPermission.set(AppModel::Permission::allowed);
    model.inApplications.set(true);
    queue.runPending();
    // Separators count as rows, shown as "-" in the titles.
    EXPECT_EQ(item->openMenu().size(), 8u);
    EXPECT_THAT(item->titles(), ElementsAre("Open Pelloro", "Enter Full Screen", "New Message", "-",
                                            "Settings…", "About Pelloro", "-", "Quit Pelloro"));
    // The global shortcut as the hot key grabs it; the other keys as the app's windows take them.
    const std::pair<std::size_t, KeyHint> hints[] = {
        {0, {.key = "m", .ctrl = true, .super = true}},
        {1, {.key = "f", .ctrl = true, .super = true}},
        {4, {.key = ",", .ctrl = true}},
        {7, {.key = "q", .ctrl = true}},
    };
    for (const auto& [row, hint] : hints) {
        // Stops before the optional is dereferenced if a row has no hint.
        ASSERT_TRUE(item->rows()[row].keyHint) << row;
        EXPECT_EQ(*item->rows()[row].keyHint, hint) << item->rows()[row].title;
    }

    // A change reaches the rows without an opening, once per turn.
    const int before = item->menuChanges();
    model.online.set(false);
    model.fullScreen.set(true);
    // Two changes, one task: the second change finds a rebuild already waiting and adds none.
    EXPECT_EQ(queue.postedCount(), 1u);
    queue.runPending();
    EXPECT_EQ(item->menuChanges(), before + 1);
    // The offline note comes with its own separator, so Settings moves from row 4 to row 6.
    EXPECT_THAT(item->titles(),
                ElementsAre("Open Pelloro", "Exit Full Screen", "New Message", "-",
                            "Offline. Pelloro shows the mail it kept and catches up when you’re back.", "-",
                            "Settings…", "About Pelloro", "-", "Quit Pelloro"));
    EXPECT_EQ(item->rows()[4].kind, StatusItemRow::Kind::note);
    EXPECT_EQ(item->rows()[4].iconName, "network-offline-symbolic");
    // A note is text and not a command, so choosing it does nothing.
    EXPECT_FALSE(item->choose("Offline. Pelloro shows the mail it kept and catches up when you’re back."));

    EXPECT_TRUE(item->choose("Exit Full Screen"));
    EXPECT_TRUE(item->choose("Settings…"));
    EXPECT_TRUE(item->choose("New Message"));
    // The rows lead to the same actions as elsewhere in the app; leaving full screen names the
    // menu as its source and asks for the panel afterwards.
    EXPECT_THAT(controllers.calls(),
                ElementsAre("fullScreen.leave menu bar menu showPanel", "panel.hide settings",
                            "windows.openSettings", "web.openPath /inbox/compose", "panel.show settings"));
}

TEST_F(AppDelegateTest, StatusMenuOpeningReadsTheModelAsItIsThen) {
    launch();
    auto& model = delegate->model();
    model.update.set(AppModel::Update::ready("1.5"));
    // No turn has run: the opening itself rebuilds.
    item->openMenu();
    EXPECT_TRUE(item->choose("Restart to Update"));
    // The row comes from the model, but the action asks the updater, which has nothing staged in
    // this test, so it checks for updates instead of installing.
    EXPECT_THAT(controllers.calls(), ElementsAre("updater.check asked"));
}

} // namespace
} // namespace pelloro
