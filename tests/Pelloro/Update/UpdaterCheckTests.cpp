// The updater's check schedule, the feed request, the verdicts, the failures and the download's
// progress, on virtual time with a scripted HTTP client.
#include "Fakes/CapturingLogSink.h"
#include "Pelloro/Update/UpdateInstall.h"
#include "UpdaterFixture.h"

#include <gmock/gmock.h>

using namespace pelloro;
using namespace pelloro::testing;
using Reason = AppUpdate::Reason;
using State = AppModel::Update::State;

namespace {

// Drives an Updater by hand: time moves only when a test advances the queue, and a request stays
// open until the test answers or fails it. The usual path is make, then start or a direct check,
// then an answer, after which the test reads the model's update state, the reports and the HTTP
// client's lists. Settings and the bundle's place are changed before make. Two tables cover the
// verdicts on a good feed and the ways a check fails; the last test asks the install rule
// directly, without an updater.
class UpdaterChecks : public UpdaterFixture {
protected:
    // Offers build 57, the one that is running, so the archive is never fetched and an invented
    // hash and size will do.
    nlohmann::json upToDateFeed() {
        return feed(57, {downloads / "mac/Pelloro-57.zip", std::string(64, 'b'), 10});
    }
    // Counts feed requests only; downloads are kept in a list of their own.
    std::size_t requests() const { return http.sent().size(); }
};

TEST_F(UpdaterChecks, TheFirstCheckIsAnUncachedGetOfTheFeedAMinuteAfterStart) {
    make();
    updater->start();
    // Stops one second short of the minute, then takes that second, so a check that comes too
    // early fails as well as one that comes too late.
    queue.advance(Seconds(59));
    EXPECT_EQ(requests(), 0u);
    queue.advance(Seconds(1));
    ASSERT_EQ(requests(), 1u);
    const auto& request = http.sent()[0].request;
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "http://127.0.0.1:8080/mac/latest.json");
    EXPECT_EQ(headerValue(request.headers, "User-Agent"), "PelloroMac/1.4 (57)");
    EXPECT_EQ(headerValue(request.headers, "Cache-Control"), "no-cache");
    EXPECT_EQ(request.timeout, Seconds(20));
    // A launch check shows nothing while it runs.
    EXPECT_EQ(model.update.get().state, State::idle);
    answerFeed(upToDateFeed());
    // Compares the time of the check too, which is why the clock must not move between the answer
    // and this line.
    EXPECT_EQ(model.update.get(), AppModel::Update::upToDate(queue.wallNow()));
}

TEST_F(UpdaterChecks, PlainHttpIsUsedOnlyWhereAllowed) {
    auto s = settingsFor();
    // The fixture allows plain HTTP, as the first test's address shows. Only the scheme changes
    // here; host, port and path stay.
    s.site.allowHttp = false;
    make(s);
    updater->check(Reason::asked);
    EXPECT_EQ(http.sent().at(0).request.url, "https://127.0.0.1:8080/mac/latest.json");
}

TEST_F(UpdaterChecks, TheTimerChecksOnlyAfter21000SecondsSinceTheLastSuccess) {
    make();
    updater->start();
    queue.advance(Seconds(60));
    answerFeed(upToDateFeed()); // success at 60 s
    // Ticks at 21600 s (21540 after the success) and 43200 s.
    queue.advance(Seconds(21600 - 60));
    // 21540 seconds have passed since the success, more than the 21000 needed, so this tick
    // checks.
    ASSERT_EQ(requests(), 2u);
    answerFeed(upToDateFeed()); // success at 21600 s
    // A wake one second short of an hour after it does nothing; at the hour it checks.
    queue.advance(Seconds(3599));
    wake.wake();
    EXPECT_EQ(requests(), 2u);
    queue.advance(Seconds(1));
    wake.wake();
    EXPECT_EQ(requests(), 3u);
}

TEST_F(UpdaterChecks, ATimerTickChecksFrom21000SecondsOnNotOneSecondEarlier) {
    // The gap runs from the answer, not from the request at 60 s. Answered at 600 s, the tick at
    // 21600 s comes 21000 seconds later and checks; answered at 601 s, it comes after 20999 and
    // doesn't.
    for (const auto& [answeredAt, checks] : {std::pair{600.0, true}, {601.0, false}}) {
        // Each row needs a clock that starts at zero. The HTTP client is shared between the rows,
        // so requests are counted from where the row began.
        FakeMainQueue fresh;
        updater = std::make_unique<Updater>(settingsFor(), bareServices(fresh, http));
        const auto before = requests();
        updater->start();
        fresh.advance(Seconds(answeredAt)); // the launch check went out at 60 s
        answerFeed(upToDateFeed());
        fresh.advance(Seconds(21600 - answeredAt)); // the first tick
        EXPECT_EQ(requests() - before, checks ? 2u : 1u) << "answered at " << answeredAt;
        // The updater was given this round's queue, so it goes before the queue does.
        updater.reset();
    }
}

TEST_F(UpdaterChecks, BeforeAnySuccessEveryWakeChecksAndAFailureDoesNotMoveTheGap) {
    make();
    updater->start();
    wake.wake();
    ASSERT_EQ(requests(), 1u);
    http.fail(0, HttpFailure::Kind::unreachable);
    wake.wake();
    ASSERT_EQ(requests(), 2u);
    http.fail(1, HttpFailure::Kind::transport);
    // The two failed wake checks don't replace the launch check, which still goes out at its
    // minute.
    queue.advance(Seconds(60)); // the launch check
    ASSERT_EQ(requests(), 3u);
    answerFeed(upToDateFeed()); // success at 60 s
    queue.advance(Seconds(3599));
    wake.wake();
    EXPECT_EQ(requests(), 3u);
    queue.advance(Seconds(1));
    wake.wake();
    ASSERT_EQ(requests(), 4u);
    // The next wake comes at 3661 s, 3601 seconds after the success but only one after this
    // failure. It would be held back if a failure started the gap anew.
    http.fail(3, HttpFailure::Kind::transport); // fails at 3660 s
    queue.advance(Seconds(1));
    wake.wake();
    EXPECT_EQ(requests(), 5u) << "the gap counts from the last success, not from the failure";
}

TEST_F(UpdaterChecks, AnAskedCheckWhileOneRunsDoesNothing) {
    make();
    // Left unanswered on purpose: the open request is what makes the next two calls do nothing.
    updater->check(Reason::asked);
    EXPECT_EQ(model.update.get(), AppModel::Update::checking());
    updater->check(Reason::asked);
    updater->check(Reason::launch);
    EXPECT_EQ(requests(), 1u);
}

TEST_F(UpdaterChecks, ATestBuildSchedulesNothingAndAnswersAnAskedCheckWithItsText) {
    auto s = settingsFor();
    // The identifier is the only setting changed, so it alone turns the updates off.
    s.bundleIdentifier = "com.pelloro.mac.dev";
    make(s);
    updater->start();
    // A day covers the launch check at 60 s and four timer ticks of 21600 seconds, none of which
    // may send anything.
    queue.advance(Seconds(86400));
    wake.wake();
    updater->check(Reason::timer);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(model.update.get().state, State::idle);
    // Only a check the user asked for gets an answer, and that too comes without a request.
    updater->check(Reason::asked);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(model.update.get(), AppModel::Update::failed("This test build doesn’t update itself."));
}

// One feed and what must come of it. The running copy is build 57 on macOS 14.5.0, and each row's
// build and minimum are weighed against those.
struct VerdictCase {
    const char* what;
    std::int64_t build;
    const char* minimum;
    // False moves the bundle to a Downloads folder before the updater is made, so that it can't
    // replace itself.
    bool inApplications;
    State state;
    const char* step; // reported once, or ""
};

class UpdaterVerdicts : public UpdaterChecks, public ::testing::WithParamInterface<VerdictCase> {};

// The feed is the server's text: what of it reaches the log and the reports is cut.
TEST_F(UpdaterChecks, AHugeVersionFromTheFeedReachesTheLogAndTheReportsCut) {
    // Outside Applications the verdict is manual: the version is logged and reported, but no
    // download starts.
    fs::create_directories(temp.path() / "Downloads");
    fs::rename(apps / "Pelloro.app", temp.path() / "Downloads/Pelloro.app");
    bundle = temp.path() / "Downloads/Pelloro.app";
    // Installed before the updater is made, so its lines are caught from the beginning.
    auto log = CapturingLogSink::install();
    make();
    const std::string huge(100000, '9');
    updater->check(Reason::asked);
    answerFeed(feed(58, makeArchive(58), "1." + huge));
    ASSERT_EQ(model.update.get().state, State::manual);
    const auto& lines = log->lines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines)
        EXPECT_LT(line.message.size(), 1000u) << line.message.substr(0, 80);
    EXPECT_TRUE(log->contains(LogLevel::info, "app", "found; this copy can't replace itself"));
    EXPECT_LE(text(reported("update found").at(0), "to").size(), ReportEvent::longestText + 3);
}

TEST_P(UpdaterVerdicts, SetTheStateAndReportOncePerBuild) {
    const auto& c = GetParam();
    if (!c.inApplications) {
        fs::create_directories(temp.path() / "Downloads");
        fs::rename(apps / "Pelloro.app", temp.path() / "Downloads/Pelloro.app");
        bundle = temp.path() / "Downloads/Pelloro.app";
    }
    make();
    auto json = feed(c.build, makeArchive(c.build));
    json["minimumSystemVersion"] = c.minimum;
    // The same feed is answered twice to show that the second round adds no report. A row that
    // starts downloading stops after the first, because no check runs during a download and there
    // would be no second request to answer.
    for (int i = 0; i < 2; ++i) {
        updater->check(Reason::asked);
        answerFeed(json);
        if (c.state == State::downloading)
            break;
    }
    EXPECT_EQ(model.update.get().state, c.state);
    if (c.state == State::upToDate) {
        EXPECT_EQ(model.update.get(), AppModel::Update::upToDate(queue.wallNow()));
    }
    if (c.state == State::manual) {
        EXPECT_EQ(model.update.get(), AppModel::Update::manual("1.5 (" + std::to_string(c.build) + ")"));
        // What the user downloads by hand is the feed's archive on the configured download host.
        EXPECT_EQ(updater->manualDownload(), json["zip"]["url"].get<std::string>());
    } else {
        EXPECT_EQ(updater->manualDownload(), std::nullopt);
    }
    const std::string step = c.step;
    // Counts both events in each row, so a report of the wrong kind fails too. An empty step
    // expects neither.
    for (const char* name : {"update found", "update needs newer macOS"})
        EXPECT_EQ(reported(name).size(), step == name ? 1u : 0u) << name;
    if (step == "update found") {
        const auto event = reported("update found").at(0);
        EXPECT_EQ(text(event, "from"), "1.4 (57)");
        EXPECT_EQ(text(event, "to"), "1.5 (" + std::to_string(c.build) + ")");
        EXPECT_EQ(text(event, "moment"), "asked");
    }
    if (step == "update needs newer macOS") {
        const auto event = reported(step).at(0);
        EXPECT_EQ(text(event, "needs"), c.minimum);
        EXPECT_EQ(text(event, "os"), "14.5.0");
    }
}

// The build is compared before the system: build 57 asking for system 99 is simply up to date and
// reports nothing. For build 58 on 14.5.0, a minimum of 14.6 is too new, while 14.5 and 14 are
// met.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterVerdicts,
    ::testing::Values(
        VerdictCase{"same build", 57, "14.0", true, State::upToDate, ""},
        VerdictCase{"same build, newer system asked", 57, "99", true, State::upToDate, ""},
        VerdictCase{"newer, system too old", 58, "14.6", true, State::upToDate, "update needs newer macOS"},
        VerdictCase{"newer, outside Applications", 58, "14.5", false, State::manual, "update found"},
        VerdictCase{"newer, replaceable", 58, "14", true, State::downloading, "update found"}),
    [](const ::testing::TestParamInfo<VerdictCase>& param) {
        // GoogleTest takes only letters, digits and underscores in these names, so "newer,
        // replaceable" becomes "newer__replaceable".
        std::string name = param.param.what;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(UpdaterChecks, UpdateFoundIsReportedAgainWhenAnEarlierBuildComesBack) {
    // With the copy outside Applications each round ends in manual, and no download holds up the
    // next check.
    fs::create_directories(temp.path() / "Downloads");
    fs::rename(apps / "Pelloro.app", temp.path() / "Downloads/Pelloro.app");
    bundle = temp.path() / "Downloads/Pelloro.app";
    make();
    const auto a58 = makeArchive(58);
    const auto a59 = makeArchive(59);
    // Only the build reported last is remembered. Of 58, 58, 59, 58 the second is silent and the
    // other three report, the last because 59 came between.
    for (auto [build, archive] : {std::pair{58, a58}, {58, a58}, {59, a59}, {58, a58}}) {
        updater->check(Reason::asked);
        answerFeed(feed(build, archive));
    }
    ASSERT_EQ(reported("update found").size(), 3u);
    EXPECT_EQ(text(reported("update found")[2], "to"), "1.5 (58)");
}

struct FailureCase {
    const char* what;
    Reason reason;
    // Ends the request at the given index, by an answer or by a failure.
    std::function<void(FakeHttpClient&, std::size_t)> answer;
    const char* event; // "" for none
    // Empty means the model must stay exactly as it was before the check.
    const char* message;
};

class UpdaterCheckFailures : public UpdaterChecks, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdaterCheckFailures, ReportAndShowAsTheTableSays) {
    const auto& c = GetParam();
    make();
    // A previous success is on show.
    updater->check(Reason::asked);
    answerFeed(upToDateFeed());
    const auto before = model.update.get();
    // The updater was never started, so the day passes without a check of its own and the row's
    // request is the second.
    queue.advance(Seconds(86400));
    updater->check(c.reason);
    ASSERT_EQ(requests(), 2u);
    c.answer(http, 1);
    const std::string event = c.event;
    for (const char* name : {"update check failed", "update feed wrong"})
        EXPECT_EQ(reported(name).size(), event == name ? 1u : 0u) << name;
    if (std::string(c.message).empty()) {
        // The earlier state carries the time of the last success, so a quiet failure must not
        // stamp a new time on it either.
        EXPECT_EQ(model.update.get(), before);
    } else
        EXPECT_EQ(model.update.get(), AppModel::Update::failed(c.message));
    // The check is over: another may run.
    updater->check(Reason::asked);
    // A failure that left the check marked as running would swallow this request.
    EXPECT_EQ(requests(), 3u);
}

const auto offline = [](FakeHttpClient& h, std::size_t i) { h.fail(i, HttpFailure::Kind::unreachable); };
const auto notModified = [](FakeHttpClient& h, std::size_t i) { h.answer(i, 304); };
const auto notJson = [](FakeHttpClient& h, std::size_t i) { h.answer(i, 200, "<html>"); };
// Complete in its fields, with hashes of the right length, so the host of the downloads is what
// makes this feed wrong.
const auto otherHost = [](FakeHttpClient& h, std::size_t i) {
    auto json = nlohmann::json::parse(R"({"version":"1.5","build":58,"minimumSystemVersion":"14",
        "zip":{"url":"https://evil.example/Pelloro.zip","size":10,"sha256":")" +
                                      std::string(64, 'a') + R"("},
        "dmg":{"url":"https://evil.example/Pelloro.dmg","size":10,"sha256":")" +
                                      std::string(64, 'a') + R"("}})");
    h.answer(i, 200, json.dump());
};

constexpr const char* checkFailed = "Pelloro couldn’t check for a new version. It tries again by itself.";

// A lost connection or a time-out is never reported, and it shows a text only when the user asked.
// The other failures are reported and shown whatever started the check, the timer included.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterCheckFailures,
    ::testing::Values(
        FailureCase{"offline_asked", Reason::asked, offline, "",
                    "No connection. Pelloro looks again when you’re back online."},
        FailureCase{"offline_timer", Reason::timer, offline, "", ""},
        FailureCase{"timed_out_wake", Reason::wake,
                    [](FakeHttpClient& h, std::size_t i) { h.fail(i, HttpFailure::Kind::timedOut); }, "", ""},
        FailureCase{"status_304_timer", Reason::timer, notModified, "update check failed", checkFailed},
        FailureCase{"status_204_asked", Reason::asked,
                    [](FakeHttpClient& h, std::size_t i) { h.answer(i, 204); }, "update check failed",
                    checkFailed},
        FailureCase{"transport_launch", Reason::launch,
                    [](FakeHttpClient& h, std::size_t i) { h.fail(i, HttpFailure::Kind::transport); },
                    "update check failed", checkFailed},
        FailureCase{"not_json", Reason::asked, notJson, "update feed wrong", checkFailed},
        FailureCase{"zip_elsewhere", Reason::timer, otherHost, "update feed wrong", checkFailed}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.what); });

TEST_F(UpdaterChecks, FailureReportsCarryTheirDetails) {
    make();
    updater->check(Reason::asked);
    http.answer(0, 304);
    const auto failed = reported("update check failed").at(0);
    EXPECT_EQ(text(failed, "moment"), "asked");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->message, "127.0.0.1 answered 304");

    updater->check(Reason::asked);
    otherHost(http, 1);
    const auto wrong = reported("update feed wrong").at(0);
    // The feed's problem names the host with its port, while the message about a status names the
    // host alone.
    const auto site = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(text(wrong, "problem"), "zip isn't on " + site);
    EXPECT_EQ(wrong.error->message, "the update feed is wrong: zip isn't on " + site);

    // A failure below HTTP is reported under its kind's one spelling.
    updater->check(Reason::asked);
    http.fail(2, HttpFailure::Kind::tooLarge, "over the limit");
    // The second event of this name: the first was the 304 above, and the wrong feed was reported
    // under another name.
    const auto tooLarge = reported("update check failed").at(1);
    EXPECT_EQ(tooLarge.error->domain, "pelloro.http.tooLarge");
    EXPECT_EQ(tooLarge.error->message, "over the limit");
}

TEST_F(UpdaterChecks, TheDownloadIsBoundedByTheFeedAndShowsItsProgressFourTimesASecond) {
    make();
    const auto archive = makeArchive(58);
    updater->check(Reason::asked);
    answerFeed(feed(58, archive));
    ASSERT_EQ(http.downloads().size(), 1u);
    const auto& request = http.downloads()[0].request;
    EXPECT_EQ(request.url, base() + "/mac/Pelloro-58.zip");
    // The size the feed gives is also the most the download may bring.
    EXPECT_EQ(request.byteLimit, static_cast<std::uint64_t>(archive.size));
    EXPECT_EQ(request.timeout, Seconds(60));
    EXPECT_EQ(headerValue(request.headers, "User-Agent"), "PelloroMac/1.4 (57)");
    EXPECT_EQ(model.update.get(), AppModel::Update::downloading("1.5 (58)", 0.0));

    // The private file: a fresh folder only we may enter, in the temporary folder.
    const auto names = leftovers(tmp);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0], ::testing::StartsWith("pelloro-update-"));
    // Compares all the permission bits, so any right for the group or for others fails the test.
    EXPECT_EQ(fs::status(tmp / names[0]).permissions() & fs::perms::all, fs::perms::owner_all);

    // Without an announced length the feed's size counts.
    http.progress(0, static_cast<std::uint64_t>(archive.size) / 2, std::nullopt);
    EXPECT_EQ(model.update.get(), AppModel::Update::downloading("1.5 (58)", 0.0))
        << "only the timer publishes";
    queue.advance(Seconds(0.25));
    // Near and not equal, because halving an odd size drops a byte.
    EXPECT_NEAR(model.update.get().progress.value_or(-1), 0.5, 0.01);
    http.progress(0, 100, 400);
    queue.advance(Seconds(0.25));
    // An announced total takes precedence over the feed's size: 100 of 400 is 0.25. The number may
    // also fall, here from 0.5.
    EXPECT_EQ(model.update.get(), AppModel::Update::downloading("1.5 (58)", 0.25));
    // A total of 0 gives no number.
    http.progress(0, 10, 0);
    queue.advance(Seconds(0.25));
    EXPECT_EQ(model.update.get(), AppModel::Update::downloading("1.5 (58)", std::nullopt));

    // While it runs, no check runs, asked or not.
    updater->check(Reason::asked);
    EXPECT_EQ(http.sent().size(), 1u);
    EXPECT_EQ(model.update.get().state, State::downloading);
}

TEST_F(UpdaterChecks, ADownloadThatFailsShowsTheDownloadTextAndLeavesNothingBehind) {
    make();
    const auto archive = makeArchive(58);
    // First an answer with status 404, then a connection that fails; the 0 of the second row is
    // not used.
    for (auto [status, offlineFailure] : {std::pair{404, false}, {0, true}}) {
        // Clears the first row's report, so the second can show that a lost connection adds none.
        reports.forget();
        updater->check(Reason::asked);
        answerFeed(feed(58, archive));
        // The list of downloads grows with each round, so the newest one is the last.
        const auto index = http.downloads().size() - 1;
        if (offlineFailure)
            http.finishDownload(index, HttpFailure{HttpFailure::Kind::unreachable, "reset"});
        else
            http.finishDownload(index, DownloadResponse{status, {}, 0});
        EXPECT_EQ(model.update.get(), AppModel::Update::failed(
                                          "The new version didn’t download. Pelloro tries again by itself."));
        EXPECT_EQ(leftovers(tmp), std::vector<std::string>{});
        // As with the checks, a lost connection is shown to the user but not reported.
        if (offlineFailure) {
            EXPECT_TRUE(reported("update download failed").empty());
        } else {
            const auto event = reported("update download failed").at(0);
            EXPECT_EQ(*event.props.at("status").number(), 404);
            EXPECT_EQ(event.error->message, "127.0.0.1 answered 404");
        }
        queue.advance(Seconds(86400));
    }
}

// A host that sends a byte now and then never trips the time-out between bytes. The whole download
// has a limit of its own; past it the download is given up, and checks run again.
TEST_F(UpdaterChecks, ADownloadThatTricklesIsGivenUpAtItsLimitAndChecksRunAgain) {
    make();
    const auto archive = makeArchive(58);
    updater->check(Reason::asked);
    answerFeed(feed(58, archive));
    ASSERT_EQ(http.downloads().size(), 1u);
    const Seconds limit = AppUpdate::downloadTimeLimit(archive.size);

    std::uint64_t received = 0;
    // Steps of 30 seconds stay within the 60 allowed between bytes, and the loop stops while one
    // more step would still reach the limit. With a limit of 100 seconds it ends at 90, and the
    // step after it passes the limit at 120.
    for (Seconds waited{0}; waited + Seconds(30) < limit; waited += Seconds(30)) {
        queue.advance(Seconds(30));
        http.progress(0, ++received, std::nullopt);
    }
    EXPECT_EQ(model.update.get().state, State::downloading);
    EXPECT_FALSE(http.downloads()[0].cancelled);
    queue.advance(Seconds(30));

    // The request itself must be cancelled, not just forgotten, or the host could go on sending.
    EXPECT_TRUE(http.downloads()[0].cancelled);
    EXPECT_EQ(model.update.get(),
              AppModel::Update::failed("The new version didn’t download. Pelloro tries again by itself."));
    const auto event = reported("update download failed").at(0);
    EXPECT_EQ(event.error->message, "not done within " + std::to_string(std::int64_t(limit.count())) + " s");
    EXPECT_EQ(leftovers(tmp), std::vector<std::string>{});

    const auto before = http.sent().size();
    // The abandoned download must no longer count as running, or this check would send nothing.
    updater->check(Reason::asked);
    EXPECT_EQ(http.sent().size(), before + 1);
}

TEST_F(UpdaterChecks, AnUnusableTemporaryFolderIsALocalErrorNotAnAnswerOfTheHost) {
    auto s = settingsFor();
    // The feed is still fetched and found good; the failure comes only when the download needs its
    // private folder.
    s.temporaryFolder = temp.path() / "no-such-folder";
    make(s);
    updater->check(Reason::asked);
    answerFeed(feed(58, makeArchive(58)));
    EXPECT_TRUE(http.downloads().empty()) << "nothing is fetched without a place to put it";
    const auto event = reported("update download failed").at(0);
    // Zero, since no host gave a status for this failure.
    EXPECT_EQ(*event.props.at("status").number(), 0);
    EXPECT_EQ(event.error->domain, "generic");
    EXPECT_THAT(event.error->message, ::testing::HasSubstr("No such file or directory"));
    EXPECT_THAT(event.error->message, ::testing::Not(::testing::HasSubstr("answered")));
    EXPECT_EQ(model.update.get(),
              AppModel::Update::failed("The new version didn’t download. Pelloro tries again by itself."));
}

TEST(UpdaterRules, OnlyACopyInAnApplicationsFolderMayReplaceItself) {
    TestSigning::TempFolder temp;
    const auto home = temp.path().string();
    // Any depth below Applications counts, but the Applications folder itself is no bundle in it.
    for (auto [path, expected] : {std::pair{home + "/Applications/Pelloro.app", true},
                                  {home + "/Applications/Tools/Pelloro.app", true},
                                  {home + "/Downloads/Pelloro.app", false},
                                  {home + "/Applications", false}}) {
        // A path must exist to be accepted, so each is created; an empty folder is enough for the
        // rule.
        fs::create_directories(path);
        EXPECT_EQ(UpdateInstall::canReplaceSelf(path, home), expected) << path;
    }
    // The place would be right, so only the missing bundle can be the ground for refusing.
    EXPECT_FALSE(UpdateInstall::canReplaceSelf("/Applications/Missing.app", home))
        << "a bundle that isn't there";
}

} // namespace
