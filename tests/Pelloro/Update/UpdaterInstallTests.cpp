// Installing a staged version: the unattended moment, Restart to Update, the install at quit, the
// record that crosses the relaunch, the last check before the swap, and a real swap and relaunch in
// a temporary Applications folder.
#include "Pelloro/Install/Relaunch.h"
#include "Platform/Linux/SubprocessRunner.h"
#include "UpdaterFixture.h"

#include <chrono>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Checks when a staged build 58 may replace the running 57, and what each route leaves behind.
// Most tests stage through the fixture, set the surroundings, trigger the timer, a restart or a
// quit, then run the queue so the last check and the swap take place. The bundle on disk, the
// stored updatingFrom record and the recorded relaunch and terminate calls show the outcome. That
// record links two runs: an install writes it and the next start turns it into a report. The final
// test uses real processes, for which posix_spawn needs this variable.
extern char** environ;

using namespace pelloro;
using namespace pelloro::testing;
using ::testing::HasSubstr;
using Reason = AppUpdate::Reason;
using State = AppModel::Update::State;
using Page = AppModel::Page;

namespace {

class UpdaterInstall : public UpdaterFixture {
protected:
    // Leaves everything favourable to an unattended install: ten minutes idle and a ready page.
    // Tests then change just the condition they are about.
    void stageQuietly() {
        make();
        stage(58);
        idle.seconds = 600;
        model.page.set(Page::ready());
    }

    void expectInstalled(const std::string& how) {
        EXPECT_EQ(buildOf(bundle), "58");
        EXPECT_EQ(leftovers(apps), std::vector<std::string>{"Pelloro.app"})
            << "the old copy and its folder go";
        EXPECT_FALSE(updater->staged());
        // The record outlives the install because the next start has to read it. `how` names the
        // route taken: "by itself", "restart" or "quit".
        EXPECT_EQ(
            settings.value("updatingFrom"),
            nlohmann::json({{"from", "1.4 (57)"}, {"to", "58"}, {"version", "1.5 (58)"}, {"how", how}}));
    }

    // Says nothing about the staged copy, because callers differ: a blocked moment keeps it, while
    // a refused copy is deleted.
    void expectNotInstalled() {
        EXPECT_EQ(buildOf(bundle), "57");
        EXPECT_TRUE(relaunched.empty());
        EXPECT_EQ(terminated, 0);
        EXPECT_EQ(settings.value("updatingFrom"), std::nullopt);
    }
};

// The defaults describe a moment that does install, so each table row spells out only its
// difference and the expected result.
struct Moment {
    const char* what;
    bool panelVisible = false;
    bool fullScreenInFront = false;
    bool otherFullScreen = false;
    std::optional<double> idle = 600;
    Page page = Page::ready();
    // Not set: the page never answers; set: it answers this.
    std::optional<std::optional<bool>> busy = std::optional<bool>(false);
    bool panelShownWhileAsking = false;
    // Whether the page gets the busy question. It is separate from `installs`: an offline page
    // isn't asked, yet the install goes ahead.
    bool asks = true;
    bool installs = true;
};

class UpdaterMoments : public UpdaterInstall, public ::testing::WithParamInterface<Moment> {};

TEST_P(UpdaterMoments, InstallOnlyWhenNobodyIsThere) {
    const auto& m = GetParam();
    make();
    stage(58);
    model.panelVisible.set(m.panelVisible);
    model.fullScreenInFront.set(m.fullScreenInFront);
    otherFullScreen = m.otherFullScreen;
    idle.seconds = m.idle;
    model.page.set(m.page);
    // Virtual time: 299 seconds and then 1 more land exactly on the 300-second look, which pins
    // the interval from both sides.
    queue.advance(Seconds(299));
    EXPECT_EQ(busyAsked, 0) << "the first look comes after five minutes";
    queue.advance(Seconds(1));
    EXPECT_EQ(busyAsked, m.asks ? 1 : 0);
    // This tests the outer optional. page_never_answers leaves it empty and skips the reply;
    // page_cannot_tell holds an empty inner optional, which is passed on as the page's answer.
    if (busyAsked && m.busy) {
        // The panel appears between question and answer, so the conditions have to be looked at
        // again once the answer arrives; a "not busy" reply alone must not install.
        if (m.panelShownWhileAsking)
            model.panelVisible.set(true);
        busyAnswer(*m.busy);
    }
    queue.runPending(); // the last check before the swap
    if (m.installs) {
        expectInstalled("by itself");
        ASSERT_EQ(relaunched.size(), 1u);
        EXPECT_EQ(relaunched[0].app, bundle);
        EXPECT_EQ(relaunched[0].arguments, std::vector<std::string>{"--background"});
        EXPECT_TRUE(relaunched[0].inBackground);
        EXPECT_EQ(terminated, 1);
        EXPECT_THAT(reported("update install failed"), ::testing::IsEmpty());
    } else {
        expectNotInstalled();
        // A blocked moment isn't a failure: the version stays ready for a later try.
        EXPECT_EQ(model.update.get(), AppModel::Update::ready("1.5 (58)"));
    }
}

// idle_599s sits one second below the 600 that the first row installs at. Each `what` becomes part
// of a test name, so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterMoments,
    ::testing::Values(
        Moment{.what = "quiet_and_not_busy"},
        Moment{.what = "panel_visible", .panelVisible = true, .asks = false, .installs = false},
        Moment{.what = "full_screen_in_front", .fullScreenInFront = true, .asks = false, .installs = false},
        Moment{.what = "another_apps_full_screen", .otherFullScreen = true, .asks = false, .installs = false},
        Moment{.what = "idle_599s", .idle = 599, .asks = false, .installs = false},
        Moment{.what = "idle_unknown", .idle = std::nullopt, .asks = false, .installs = false},
        Moment{.what = "busy", .busy = std::optional<bool>(true), .installs = false},
        Moment{.what = "page_cannot_tell", .busy = std::optional<bool>(), .installs = false},
        Moment{.what = "page_never_answers", .busy = std::nullopt, .installs = false},
        Moment{.what = "panel_shown_while_asking", .panelShownWhileAsking = true, .installs = false},
        Moment{.what = "page_offline", .page = Page::offline(), .asks = false},
        Moment{.what = "page_failed", .page = Page::failed("x"), .asks = false},
        Moment{.what = "page_loading", .page = Page::loading(), .asks = false}),
    [](const ::testing::TestParamInfo<Moment>& param) { return std::string(param.param.what); });

TEST_F(UpdaterInstall, ABlockedMomentIsTriedAgainFiveMinutesLater) {
    stageQuietly();
    idle.seconds = 10;
    queue.advance(Seconds(300));
    expectNotInstalled();
    idle.seconds = 900;
    // An offline page isn't asked whether it is busy, so this second look, at 600 seconds, can
    // install without an answer from the test.
    model.page.set(Page::offline());
    queue.advance(Seconds(300));
    queue.runPending();
    expectInstalled("by itself");
}

TEST_F(UpdaterInstall, RestartToUpdateInstallsAtOnceAndReopensInFront) {
    stageQuietly();
    // A visible panel and zero idle time would each block an unattended install; a restart the
    // user asked for has to ignore both.
    model.panelVisible.set(true);
    idle.seconds = 0;
    updater->restartToUpdate();
    // Read before the queue runs, because the last check finishes later and the page shows
    // "installing" until then.
    EXPECT_EQ(model.update.get(), AppModel::Update::installing("1.5 (58)"));
    queue.runPending();
    expectInstalled("restart");
    ASSERT_EQ(relaunched.size(), 1u);
    EXPECT_EQ(relaunched[0].arguments, std::vector<std::string>{"--show"});
    EXPECT_FALSE(relaunched[0].inBackground);
    EXPECT_EQ(terminated, 1);
    // The install timer is gone with it.
    queue.advance(Seconds(3600));
    EXPECT_EQ(busyAsked, 0);
}

// With nothing to install, the request falls back to an ordinary check, seen here as a single feed
// request.
TEST_F(UpdaterInstall, RestartToUpdateWithNothingStagedChecks) {
    make();
    updater->restartToUpdate();
    EXPECT_EQ(http.sent().size(), 1u);
    EXPECT_EQ(model.update.get(), AppModel::Update::checking());
}

TEST_F(UpdaterInstall, QuittingInstallsWithoutRelaunchAndTheNextStartReportsIt) {
    stageQuietly();
    // The queue isn't run before the expectations below, so quitting has to finish the whole
    // install before it returns.
    updater->quitting();
    expectInstalled("quit");
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(terminated, 0);

    // The next start, as the new build.
    updater = make(settingsFor("58"), http);
    updater->start();
    const auto updated = reported("updated");
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(text(updated[0], "from"), "1.4 (57)");
    // This is the record's `version` text, not its bare `to` of "58", nor the 1.4 that settingsFor
    // still gives.
    EXPECT_EQ(text(updated[0], "to"), "1.5 (58)");
    EXPECT_EQ(text(updated[0], "how"), "quit");
    EXPECT_EQ(settings.value("updatingFrom"), std::nullopt);
}

TEST_F(UpdaterInstall, QuittingWithNothingStagedDoesNothing) {
    make();
    updater->quitting();
    expectNotInstalled();
}

// Quitting puts in place only what the user was shown as ready, not a version while a newer one
// downloads.
TEST_F(UpdaterInstall, QuittingWhileANewerVersionDownloadsInstallsNothing) {
    stageQuietly();
    const auto newer = makeArchive(59, "1.6");
    updater->check(AppUpdate::Reason::asked);
    answerFeed(feed(59, newer, "1.6"));
    // Makes sure the quit falls in the middle of the download, which is never delivered.
    ASSERT_EQ(model.update.get().state, AppModel::Update::State::downloading);
    updater->quitting();
    expectNotInstalled();
}

TEST_F(UpdaterInstall, QuittingDuringTheLastCheckOfARestartStillInstalls) {
    stageQuietly();
    // Holds back the restart's last check so that the quit overtakes it.
    queue.holdBackground(true);
    updater->restartToUpdate();
    updater->quitting();
    expectInstalled("quit");
    // The late check now completes and must notice that the staged copy has already been
    // installed, or the app would be reopened after the user quit.
    queue.runBackground();
    queue.runPending();
    EXPECT_TRUE(relaunched.empty()) << "the restart's check found its work done";
}

struct Record {
    const char* what;
    nlohmann::json stored;
    const char* event; // "" for none
    const char* from;
    bool removed;
};

class UpdaterRecords : public UpdaterInstall, public ::testing::WithParamInterface<Record> {};

TEST_P(UpdaterRecords, AreReportedOnceAtTheNextStart) {
    const auto& r = GetParam();
    // Stored before start runs, because that is where the record is read.
    settings.setValue("updatingFrom", r.stored);
    make();
    updater->start();
    const std::string event = r.event;
    // Both names are checked for every row, so an unexpected event fails the test as surely as a
    // missing one.
    for (const char* name : {"updated", "update install failed"})
        EXPECT_EQ(reported(name).size(), event == name ? 1u : 0u) << name;
    if (!event.empty()) {
        EXPECT_EQ(text(reported(event)[0], "from"), r.from);
    }
    if (event == "update install failed") {
        EXPECT_EQ(reported(event)[0].error->message,
                  "the new version isn't what the feed said: opened as build 57");
    }
    // A record that can't be understood is left in the settings and causes no event; the others
    // are cleared so that they are reported just once.
    EXPECT_EQ(settings.value("updatingFrom").has_value(), !r.removed);
}

// The running build is 57 in every row. A `to` of "57" therefore means the update took, "58" means
// the old copy opened again, and the number 57 is rejected because it isn't text. A missing `from`
// is reported as "?".
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterRecords,
    ::testing::Values(
        Record{"same_build",
               {{"from", "1.3 (56)"}, {"to", "57"}, {"version", "1.4 (57)"}, {"how", "restart"}},
               "updated",
               "1.3 (56)",
               true},
        Record{"no_from", {{"to", "57"}, {"version", "1.4 (57)"}, {"how", "quit"}}, "updated", "?", true},
        Record{"old_copy_opened",
               {{"from", "1.4 (57)"}, {"to", "58"}, {"version", "1.5 (58)"}, {"how", "quit"}},
               "update install failed",
               "1.4 (57)",
               true},
        Record{"not_texts", {{"from", "1.3 (56)"}, {"to", 57}}, "", "", false},
        Record{"not_an_object", "57", "", "", false}),
    [](const ::testing::TestParamInfo<Record>& param) { return std::string(param.param.what); });

TEST_F(UpdaterInstall, AStagedCopyChangedOnDiskIsRefusedRightBeforeTheSwap) {
    stageQuietly();
    // Taken now because staged() is empty after the refusal, and the test still has to see that
    // the folder is gone.
    const auto staging = updater->staged()->app.parent_path();
    // The copy passed verification when it was staged, so only a second check just before the swap
    // can notice this change.
    TestSigning::writeFile(updater->staged()->app / "Contents/Resources/PageState.js", "steal();\n");
    updater->restartToUpdate();
    queue.runPending();
    expectNotInstalled();
    EXPECT_FALSE(updater->staged());
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(
        model.update.get(),
        AppModel::Update::failed("The new version didn’t pass Pelloro’s checks, so it wasn’t installed."));
    EXPECT_THAT(reported("update refused").at(0).error->message, HasSubstr("signature didn't pass"));
}

TEST_F(UpdaterInstall, AFailedSwapIsReportedAndTheCopyGoes) {
    stageQuietly();
    const auto staging = updater->staged()->app.parent_path();
    // With the running bundle moved away the swap has nothing to replace. expectNotInstalled can't
    // be used afterwards, since buildOf would find no Info.json to parse.
    fs::rename(bundle, apps / "Elsewhere.app");
    updater->restartToUpdate();
    queue.runPending();
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(updater->staged());
    EXPECT_EQ(model.update.get(), AppModel::Update::failed("Pelloro couldn’t put the new version in place. "
                                                           "Download it from app.pelloro.example."));
    const auto event = reported("update install failed").at(0);
    EXPECT_EQ(text(event, "to"), "1.5 (58)");
    EXPECT_EQ(text(event, "how"), "restart");
    // A record left here would make the next start, still build 57, report the same failure again.
    EXPECT_EQ(settings.value("updatingFrom"), std::nullopt);
}

// The whole way on real files and processes: the staged copy swaps in, the relaunch script waits
// for "this process" (a stand-in child) to end, and the copy it starts is the new build.
TEST_F(UpdaterInstall, ARealInstallRelaunchesTheNewBuild) {
    // Serves as the app's executable: it climbs from Contents/MacOS to the bundle, reads the build
    // from Info.json and writes it with its arguments beside the bundle. Writing to a temporary
    // name and renaming means the marker is complete as soon as it exists.
    const std::string script =
        "#!/bin/sh\n"
        "here=$(cd \"$(dirname \"$0\")/../..\" && pwd)\n"
        "build=$(sed -n 's/.*\"build\": *\"\\([^\"]*\\)\".*/\\1/p' \"$here/Contents/Info.json\")\n"
        "echo \"$build $*\" > \"$here/../relaunched.tmp\"\n"
        "mv \"$here/../relaunched.tmp\" \"$here/../relaunched\"\n";
    // Passed as `customize`, so the script and its execute permission are in place before signing.
    const auto executable = [&](const fs::path& app) {
        TestSigning::writeFile(app / "Contents/MacOS/Pelloro", script);
        fs::permissions(app / "Contents/MacOS/Pelloro", fs::perms::owner_all);
    };
    // The old copy gets the same script, so if it were started by mistake the marker would begin
    // with 57.
    fs::remove_all(bundle);
    bundle = makeBundle(apps, 57, "1.4", executable);
    const auto archive = makeArchive(58, "1.5", executable);

    SubprocessRunner processes;
    pid_t running = 0;
    const char* argv[] = {"/bin/sleep", "600", nullptr};
    ASSERT_EQ(posix_spawn(&running, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    auto services = bareServices(queue, http);
    // Passes the child's pid where the app would pass its own, so the test can end "this process"
    // without ending itself.
    services.relaunch = [&](const fs::path& app, const std::vector<std::string>& args, bool) {
        Relaunch::start(processes, reporter, app, args, running);
    };
    // waitpid matters as much as the signal: a killed child that isn't reaped remains a zombie and
    // its pid still exists.
    services.terminate = [&] {
        ::kill(running, SIGTERM);
        ::waitpid(running, nullptr, 0);
    };
    updater = std::make_unique<Updater>(settingsFor(), std::move(services));
    // Repeats the steps of stage by hand, because stage would build an archive without the script.
    updater->check(Reason::asked);
    answerFeed(feed(58, archive));
    deliver(archive);
    ASSERT_EQ(model.update.get().state, State::ready);
    updater->restartToUpdate();
    queue.runPending();
    EXPECT_EQ(buildOf(bundle), "58");

    const auto marker = apps / "relaunched";
    // The relaunch runs in real processes that the fake queue can't advance, so this waits in real
    // time, for 30 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(marker)) << "the new copy was not started";
    // Shows in one line that the new build was started and that the restart's argument reached it.
    EXPECT_EQ(readAll(marker), "58 --show\n");
}

} // namespace
