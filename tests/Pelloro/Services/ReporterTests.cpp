// The reporter on virtual time: fake main queue, fake HTTP client and network, a real queue file in a
// temp folder. The reporter is process-wide, so every test starts and ends with a reset one.
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeHttpClient.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeNetworkMonitor.h"
#include "Pelloro/Services/Reporter.h"
#include "PelloroCore/ReportJson.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pelloro {
namespace {

using nlohmann::json;

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spill(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

ReportEvent event(std::string name) {
    using namespace std::chrono;
    return {ReportEvent::Level::step, std::move(name), Date{sys_days(year(2024) / 1 / 2)}, {}, std::nullopt};
}

std::filesystem::path freshFolder(const std::string& purpose) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("pelloro-reporter-" + std::to_string(::getpid()) + "-" + purpose + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        reporter = std::make_unique<Reporter>();
        folder = freshFolder("fake");
        file = folder / "data" / "Pelloro" / "reports.json";
    }
    void TearDown() override {
        reporter = std::make_unique<Reporter>();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Like the web session: cookies and the user agent are put on the request on a later turn.
    Reporter::Authorize authorize() {
        return [&queue = *queue](HttpRequest request, std::function<void(HttpRequest)> next) {
            queue.post([request = std::move(request), next = std::move(next)]() mutable {
                request.headers.push_back({"Cookie", "pelloro_session_token=abc"});
                request.headers.push_back({"User-Agent", "Pelloro-test"});
                next(std::move(request));
            });
        };
    }

    Reporter::Services services() {
        return {
            *queue,   *http, *network, authorize(), "https://mail.pelloro.example/", {"1.4.2", "57", "6.8.0"},
            "inst-1", file};
    }

    void start(bool online = true) {
        network->setOnline(online);
        reporter->start(services());
    }

    // New fakes and a clean reporter, for table rows that each need a fresh start.
    void restart() {
        reporter = std::make_unique<Reporter>();
        queue = std::make_unique<FakeMainQueue>();
        http = std::make_unique<FakeHttpClient>();
        network = std::make_unique<FakeNetworkMonitor>();
        std::filesystem::remove_all(file.parent_path());
        log->clear();
        start();
    }

    std::size_t posts() const { return http->sent().size(); }
    json body(std::size_t post) const { return json::parse(http->sent().at(post).request.body.value()); }
    std::vector<std::string> names(std::size_t post) const {
        std::vector<std::string> result;
        const auto sent = body(post);
        for (const auto& e : sent["events"])
            result.push_back(e["name"]);
        return result;
    }
    // Answers a post; the next batch's authorization then runs on the next turn.
    void answer(std::size_t post, int status) {
        ASSERT_TRUE(http->answer(post, status, R"({"ok":true})")) << "post " << post << " is not open";
        queue->runPending();
    }
    ReportQueue stored() const { return ReportJson::decode<ReportQueue>(slurp(file)); }
    void steps(int count, const std::string& prefix) {
        for (int i = 0; i < count; ++i)
            reporter->step(prefix + std::to_string(i));
    }

    CapturingLogSink::Installed log = CapturingLogSink::install();
    // Before the reporter, which they must outlive.
    std::unique_ptr<FakeMainQueue> queue = std::make_unique<FakeMainQueue>();
    std::unique_ptr<FakeHttpClient> http = std::make_unique<FakeHttpClient>();
    std::unique_ptr<FakeNetworkMonitor> network = std::make_unique<FakeNetworkMonitor>();
    std::unique_ptr<Reporter> reporter = std::make_unique<Reporter>();
    std::filesystem::path folder;
    std::filesystem::path file;
};

// Before the web view's session exists there is nothing to authorize with; the posts still say who
// sends them, as the app's API requests do.
TEST_F(ReporterTest, PostsCarryTheAppsUserAgentWithoutASession) {
    network->setOnline(true);
    auto withAgent = services();
    withAgent.authorize = {};
    withAgent.userAgent = "Mozilla/5.0 (X11) PelloroLinux/1.4.2";
    reporter->start(withAgent);
    reporter->step("opened");
    queue->advance(Seconds(20));
    ASSERT_EQ(posts(), 1u);
    EXPECT_EQ(headerValue(http->sent()[0].request.headers, "User-Agent"),
              "Mozilla/5.0 (X11) PelloroLinux/1.4.2");
    EXPECT_EQ(headerValue(http->sent()[0].request.headers, "Cookie"), std::nullopt);
}

TEST_F(ReporterTest, PostsOneBatchToTheReportAddressWithTheSessionAndTheBody) {
    start();
    reporter->step("opened", {{"source", "shortcut"}, {"ms", 120}});
    reporter->warn("page failed", ReportError{"NSURLErrorDomain", -1009, "offline", std::nullopt});
    queue->advance(Seconds(2));
    ASSERT_EQ(posts(), 1u);
    const auto& request = http->sent()[0].request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://mail.pelloro.example/api/mac/report");
    EXPECT_EQ(request.timeout, Seconds(60));
    EXPECT_EQ(headerValue(request.headers, "Content-Type"), "application/json");
    EXPECT_EQ(headerValue(request.headers, "Origin"), "https://mail.pelloro.example");
    EXPECT_EQ(headerValue(request.headers, "Cookie"), "pelloro_session_token=abc");
    EXPECT_EQ(headerValue(request.headers, "User-Agent"), "Pelloro-test");
    EXPECT_EQ(body(0), json::parse(R"({
        "app": {"version": "1.4.2", "build": "57", "os": "6.8.0"},
        "install": "inst-1",
        "dropped": 0,
        "events": [
            {"level": "step", "name": "opened", "at": "2024-03-05T09:00:00Z",
             "props": {"source": "shortcut", "ms": 120.0}},
            {"level": "warn", "name": "page failed", "at": "2024-03-05T09:00:00Z", "props": {},
             "error": {"domain": "NSURLErrorDomain", "code": -1009, "message": "offline"}}
        ]})"));
    answer(0, 200);
    EXPECT_TRUE(reporter->queue().events.empty());
    EXPECT_FALSE(reporter->sending());
}

TEST_F(ReporterTest, LogsEachEventInItsForm) {
    start();
    reporter->step("opened", {{"source", "shortcut"}});
    reporter->warn("page failed", ReportError{"NSURLErrorDomain", -1009, "offline", std::nullopt});
    reporter->error("quit");
    const std::vector<CapturingLogSink::Line> expected = {
        {LogLevel::info, "report", R"(step opened {source: "shortcut"})"},
        {LogLevel::error, "report", "page failed NSURLErrorDomain -1009: offline"},
        {LogLevel::error, "report", "quit "},
    };
    EXPECT_EQ(log->lines(), expected);
}

TEST_F(ReporterTest, NewRequestsReplaceTheWaitBeforeThem) {
    using Level = ReportEvent::Level;
    struct Report {
        double at;
        Level level;
    };
    struct Row {
        std::string what;
        std::vector<Report> reports;
        double sentAt;
    };
    const std::vector<Row> rows = {
        {"a step alone", {{0, Level::step}}, 20},
        {"a step within 20 s of another", {{0, Level::step}, {10, Level::step}}, 30},
        {"a warning after a step", {{0, Level::step}, {5, Level::warn}}, 7},
        {"an error after a step", {{0, Level::step}, {5, Level::error}}, 7},
        {"a step within 2 s of a warning", {{0, Level::warn}, {1, Level::step}}, 21},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        restart();
        std::optional<double> sentAt;
        std::size_t next = 0;
        for (int second = 0; second <= 100 && !sentAt; ++second) {
            while (next < row.reports.size() && row.reports[next].at == second) {
                auto level = row.reports[next++].level;
                if (level == Level::step)
                    reporter->step("s");
                else if (level == Level::warn)
                    reporter->warn("w");
                else
                    reporter->error("e");
            }
            if (posts() > 0)
                sentAt = second;
            else
                queue->advance(Seconds(1));
            if (posts() > 0)
                sentAt = second + 1;
        }
        EXPECT_EQ(sentAt, row.sentAt);
        ASSERT_EQ(posts(), 1u);
        EXPECT_EQ(body(0)["events"].size(), row.reports.size()) << "one batch carries them all";
    }
}

TEST_F(ReporterTest, TheLaunchFlushSendsAfterTenSeconds) {
    start();
    reporter->step("launched");
    reporter->flush(Seconds(10));
    queue->advance(Seconds(9.9));
    EXPECT_EQ(posts(), 0u);
    queue->advance(Seconds(0.1));
    EXPECT_EQ(posts(), 1u);
}

TEST_F(ReporterTest, AFlushOnAnEmptyQueueSchedulesNothing) {
    start();
    reporter->flush(Seconds(0));
    EXPECT_EQ(queue->timerCount(), 0u);
    queue->advance(Seconds(3600));
    EXPECT_EQ(posts(), 0u);
}

TEST_F(ReporterTest, FailedPostsBackOffFromAMinuteToAnHourAndSuccessStartsOver) {
    start();
    reporter->step("s");
    queue->advance(Seconds(20));
    ASSERT_EQ(posts(), 1u);
    const double waits[] = {60, 120, 240, 480, 960, 1920, 3600, 3600};
    std::int64_t failures = 0;
    for (double wait : waits) {
        SCOPED_TRACE(wait);
        answer(posts() - 1, 500);
        ++failures;
        EXPECT_EQ(reporter->failures(), failures);
        EXPECT_TRUE(log->contains(LogLevel::error, "report",
                                  "reports not sent (" + std::to_string(failures) + "): "));
        EXPECT_EQ(queue->nextDue(), queue->now() + Seconds(wait));
        const auto before = posts();
        queue->advance(Seconds(wait - 0.5));
        EXPECT_EQ(posts(), before);
        queue->advance(Seconds(0.5));
        EXPECT_EQ(posts(), before + 1);
        EXPECT_EQ(names(posts() - 1), std::vector<std::string>{"s"}) << "the batch stays at the head";
    }
    answer(posts() - 1, 204);
    EXPECT_EQ(reporter->failures(), 0);
    EXPECT_TRUE(reporter->queue().events.empty());

    reporter->step("again");
    queue->advance(Seconds(20));
    answer(posts() - 1, 503);
    EXPECT_EQ(reporter->failures(), 1);
    EXPECT_EQ(queue->nextDue(), queue->now() + Seconds(60));
}

TEST_F(ReporterTest, EveryKindOfFailureCountsAndWaitsAMinute) {
    struct Row {
        std::string what;
        std::function<void(FakeHttpClient&)> outcome;
    };
    const std::vector<Row> rows = {
        {"500", [](FakeHttpClient& h) { h.answer(0, 500); }},
        {"a redirect", [](FakeHttpClient& h) { h.answer(0, 302); }},
        {"401", [](FakeHttpClient& h) { h.answer(0, 401); }},
        {"status 0", [](FakeHttpClient& h) { h.answer(0, 0); }},
        {"unreachable", [](FakeHttpClient& h) { h.fail(0, HttpFailure::Kind::unreachable, "refused"); }},
        {"time-out", [](FakeHttpClient& h) { h.fail(0, HttpFailure::Kind::timedOut, "60 s"); }},
        {"too large", [](FakeHttpClient& h) { h.fail(0, HttpFailure::Kind::tooLarge, "big"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        restart();
        reporter->error("e");
        queue->advance(Seconds(2));
        ASSERT_EQ(posts(), 1u);
        row.outcome(*http);
        EXPECT_EQ(reporter->failures(), 1);
        EXPECT_TRUE(log->contains(LogLevel::error, "report", "reports not sent (1): "));
        EXPECT_EQ(reporter->queue().events.size(), 1u);
        EXPECT_EQ(stored().events.size(), 1u);
        EXPECT_EQ(queue->nextDue(), queue->now() + Seconds(60));
    }
}

TEST_F(ReporterTest, ARefusedBatchIsDroppedAndTheNextFollowsAtOnce) {
    for (int status : {400, 413}) {
        SCOPED_TRACE(status);
        restart();
        steps(60, "e");
        queue->advance(Seconds(20));
        answer(0, 500);
        ASSERT_EQ(reporter->failures(), 1);
        queue->advance(Seconds(60));
        ASSERT_EQ(posts(), 2u);
        answer(1, status);
        EXPECT_TRUE(log->contains(LogLevel::error, "report",
                                  "the server refused a batch: " + std::to_string(status)));
        EXPECT_EQ(reporter->failures(), 0);
        EXPECT_EQ(reporter->queue().events.size(), 10u);
        EXPECT_EQ(stored().events.size(), 10u);
        ASSERT_EQ(posts(), 3u) << "no wait before the next batch";
        EXPECT_EQ(names(2).front(), "e50");
    }
}

TEST_F(ReporterTest, OfflineNothingIsPostedAndTheReturnSendsEverythingInBatches) {
    start(false);
    steps(400, "e");
    queue->advance(Seconds(3600));
    EXPECT_EQ(posts(), 0u);
    auto kept = stored();
    ASSERT_EQ(kept.events.size(), 300u);
    EXPECT_EQ(kept.events.front().name, "e100");
    EXPECT_EQ(kept.dropped, 100);

    network->setOnline(true);
    queue->advance(Seconds(0.9));
    EXPECT_EQ(posts(), 0u);
    queue->advance(Seconds(0.1));
    ASSERT_EQ(posts(), 1u);
    EXPECT_EQ(body(0)["dropped"], 100);
    EXPECT_EQ(names(0).front(), "e100");
    for (std::size_t post = 0; post < 6; ++post) {
        ASSERT_EQ(posts(), post + 1);
        if (post > 0) {
            EXPECT_EQ(body(post)["dropped"], 0);
        }
        EXPECT_EQ(body(post)["events"].size(), 50u);
        answer(post, 200);
    }
    EXPECT_EQ(posts(), 6u);
    EXPECT_EQ(stored(), ReportQueue{});
}

TEST_F(ReporterTest, GoingOfflineStopsBetweenBatchesAndTheReturnGoesOn) {
    start();
    steps(80, "e");
    queue->advance(Seconds(20));
    network->setOnline(false);
    answer(0, 200);
    EXPECT_EQ(posts(), 1u);
    EXPECT_FALSE(reporter->sending());
    queue->advance(Seconds(600));
    EXPECT_EQ(posts(), 1u);
    network->setOnline(true);
    queue->advance(Seconds(1));
    ASSERT_EQ(posts(), 2u);
    EXPECT_EQ(names(1).front(), "e50");
}

TEST_F(ReporterTest, AnUnreadableQueueFileCountsAsEmptyAndIsRewrittenByTheFirstSave) {
    const std::vector<std::string> contents = {
        "{ not json",
        "",
        R"({"events": []})",
        R"({"events": [{"level": "step", "name": "x", "at": "2024-03-05T09:00:00.5Z", "props": {}}],
            "dropped": 0})",
        R"({"events": [{"level": "info", "name": "x", "at": "2024-03-05T09:00:00Z", "props": {}}],
            "dropped": 0})",
        "[1, 2, 3]",
    };
    for (const auto& text : contents) {
        SCOPED_TRACE(text);
        reporter = std::make_unique<Reporter>();
        spill(file, text);
        start();
        EXPECT_EQ(reporter->queue(), ReportQueue{});
        EXPECT_EQ(slurp(file), text) << "left alone until something changes";
        reporter->step("first");
        ASSERT_EQ(stored().events.size(), 1u);
        EXPECT_EQ(stored().events[0].name, "first");
        EXPECT_FALSE(log->contains("reports not saved"));
    }
}

// Outside text reaches the reports whole no more: each text is cut and an event keeps a bounded
// number of properties, so a queue full of the largest events still reads back at the next start.
TEST_F(ReporterTest, AFullQueueOfHugeEventsStillReadsBackAtTheNextStart) {
    const std::string huge(10000, '\x01'); // written as \u0001 in JSON: six bytes each
    for (std::size_t i = 0; i < ReportQueue::capacity; ++i) {
        ReportProps props;
        for (int p = 0; p < 40; ++p)
            props.emplace("answer " + std::to_string(p), huge);
        reporter->warn("update check failed", ReportError{huge, 1, huge, huge}, std::move(props));
    }
    start();
    const auto event = reporter->queue().events.back();
    EXPECT_EQ(event.props.size(), ReportEvent::mostProps);
    EXPECT_EQ(event.props.begin()->second, ReportValue(std::string(ReportEvent::longestText, '\x01') + "…"));
    EXPECT_EQ(event.error->message.size(), ReportEvent::longestText + std::string("…").size());

    reporter = std::make_unique<Reporter>();
    start();
    EXPECT_EQ(reporter->queue().events.size(), ReportQueue::capacity) << "the stored queue was read back";
}

TEST_F(ReporterTest, EventsReportedBeforeTheStartJoinTheStoredOnesAndAreNotLost) {
    ReportQueue kept;
    kept.add(event("old 1"));
    kept.add(event("old 2"));
    kept.dropped = 3;
    spill(file, ReportJson::encode(kept));

    reporter->step("early");
    reporter->error("early failure");
    reporter->flush(Seconds(0));
    EXPECT_EQ(reporter->queue().events.size(), 2u);
    EXPECT_EQ(ReportJson::decode<ReportQueue>(slurp(file)), kept) << "no file before the start";

    start();
    const auto& events = reporter->queue().events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].name, "old 1");
    EXPECT_EQ(events[1].name, "old 2");
    EXPECT_EQ(events[2].name, "early");
    EXPECT_EQ(events[3].name, "early failure");
    EXPECT_EQ(reporter->queue().dropped, 3);
    EXPECT_EQ(stored(), reporter->queue()) << "the merged queue is saved at once";

    queue->advance(Seconds(3600));
    EXPECT_EQ(posts(), 0u) << "the start schedules no send";
    reporter->flush(Seconds(10));
    queue->advance(Seconds(10));
    ASSERT_EQ(posts(), 1u);
    EXPECT_EQ(names(0), (std::vector<std::string>{"old 1", "old 2", "early", "early failure"}));
    EXPECT_EQ(body(0)["dropped"], 3);
}

TEST_F(ReporterTest, AnOversizedStoredQueueIsCutToTheNewest300) {
    ReportQueue kept;
    for (int i = 0; i < 310; ++i)
        kept.events.push_back(event("k" + std::to_string(i)));
    kept.dropped = -5;
    spill(file, ReportJson::encode(kept));
    start();
    ASSERT_EQ(reporter->queue().events.size(), 300u);
    EXPECT_EQ(reporter->queue().events.front().name, "k10");
    EXPECT_EQ(reporter->queue().dropped, 10) << "a negative stored count counts as none";
    EXPECT_EQ(stored(), reporter->queue());
}

TEST_F(ReporterTest, EveryChangeIsSavedAtomicallyAndPrivately) {
    start();
    for (int i = 0; i < 3; ++i) {
        reporter->step("s" + std::to_string(i));
        EXPECT_EQ(stored(), reporter->queue());
    }
    queue->advance(Seconds(20));
    answer(0, 200);
    EXPECT_EQ(stored(), ReportQueue{});
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"reports.json"}) << "no temporary file left behind";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ReporterTest, AFailedSaveIsLoggedAndTheEventsAreStillSent) {
    spill(folder / "blocker", "a file where the folder should be");
    file = folder / "blocker" / "Pelloro" / "reports.json";
    start();
    reporter->step("s");
    EXPECT_TRUE(log->contains(LogLevel::error, "report", "reports not saved: "));
    queue->advance(Seconds(20));
    ASSERT_EQ(posts(), 1u);
    answer(0, 200);
    EXPECT_TRUE(reporter->queue().events.empty());
}

TEST_F(ReporterTest, TheQueueFileFollowsTheDataHome) {
    struct Row {
        const char* dataHome;
        const char* home;
        std::optional<std::filesystem::path> file;
    };
    const std::vector<Row> rows = {
        {"/data", "/home/ann", "/data/Pelloro/reports.json"},
        {nullptr, "/home/ann", "/home/ann/.local/share/Pelloro/reports.json"},
        {"", "/home/ann", "/home/ann/.local/share/Pelloro/reports.json"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/Pelloro/reports.json"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "relative", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.dataHome ? row.dataHome : "(unset)") + " " +
                     (row.home ? row.home : "(unset)"));
        EXPECT_EQ(Reporter::queueFile(row.dataHome, row.home), row.file);
    }
}

// A request made while a post is in flight must not call that post off: it is served when the post
// ends, by the next batch at once after a success, or as a new wait after a failure.
TEST_F(ReporterTest, AFlushNeverCancelsThePostInFlight) {
    start();
    reporter->step("first");
    queue->advance(Seconds(20));
    ASSERT_EQ(posts(), 1u);
    reporter->step("during");
    reporter->flush(Seconds(0));
    queue->advance(Seconds(30));
    EXPECT_FALSE(http->sent()[0].cancelled);
    EXPECT_EQ(posts(), 1u) << "at most one post in flight";
    answer(0, 200);
    ASSERT_EQ(posts(), 2u);
    EXPECT_EQ(names(1), std::vector<std::string>{"during"});

    reporter->warn("while failing");
    answer(1, 500);
    EXPECT_EQ(reporter->failures(), 1);
    EXPECT_EQ(queue->nextDue(), queue->now() + Seconds(2)) << "the warning's request, served after the post";
    queue->advance(Seconds(2));
    ASSERT_EQ(posts(), 3u);
    EXPECT_EQ(names(2), (std::vector<std::string>{"during", "while failing"}));
}

TEST_F(ReporterTest, StoppingCallsOffThePostWithoutCountingAFailure) {
    start();
    reporter->step("s");
    queue->advance(Seconds(20));
    ASSERT_EQ(posts(), 1u);
    reporter->stop();
    EXPECT_TRUE(http->sent()[0].cancelled);
    EXPECT_EQ(reporter->failures(), 0);
    EXPECT_FALSE(reporter->sending());
    EXPECT_FALSE(log->contains("reports not sent"));
    EXPECT_EQ(stored().events.size(), 1u) << "left for the next run";
    reporter->step("after quit");
    queue->advance(Seconds(3600));
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(stored().events.size(), 1u) << "nothing is written once stopped";
}

TEST_F(ReporterTest, AStopWithAPostOutThenARestartWithANewClientSendsTheHeldBatchOnce) {
    start();
    reporter->step("s");
    queue->advance(Seconds(20));
    ASSERT_EQ(posts(), 1u);
    reporter->stop();
    http = std::make_unique<FakeHttpClient>();
    reporter->step("after");
    queue->advance(Seconds(3600));
    EXPECT_EQ(reporter->failures(), 0);
    EXPECT_FALSE(reporter->sending());
    EXPECT_FALSE(log->contains("reports not sent"));

    reporter->start(services());
    reporter->flush(Seconds(0));
    queue->advance(Seconds(0));
    ASSERT_EQ(posts(), 1u);
    EXPECT_EQ(names(0), (std::vector<std::string>{"s", "after"}));
}

// Cookies that come after a stop belong to a post that was called off: they send nothing, even once
// the reporter has been started again.
TEST_F(ReporterTest, AStopDuringAuthorizationSendsNothing) {
    for (const bool startedAgain : {false, true}) {
        SCOPED_TRACE(startedAgain ? "started again" : "stopped");
        reporter = std::make_unique<Reporter>();
        std::function<void()> authorized;
        auto with = services();
        with.authorize = [&](HttpRequest request, std::function<void(HttpRequest)> next) {
            authorized = [request = std::move(request), next = std::move(next)] { next(request); };
        };
        reporter->start(std::move(with));
        reporter->step("s");
        reporter->flush(Seconds(0));
        queue->advance(Seconds(0));
        ASSERT_TRUE(authorized);
        reporter->stop();
        if (startedAgain)
            reporter->start(services());
        authorized();
        EXPECT_EQ(posts(), 0u);
        EXPECT_EQ(reporter->failures(), 0);
        EXPECT_FALSE(reporter->sending());
    }
}

// Events that arrive while a batch is out land behind it; when they overflow the queue, the batch's
// own events are the first to go, and the queue must neither send the newer events twice nor lose
// them.
TEST_F(ReporterTest, EventsAddedDuringAPostAreSentOnceEvenWhenTheQueueOverflows) {
    start();
    steps(50, "a");
    reporter->flush(Seconds(0));
    queue->advance(Seconds(0));
    ASSERT_EQ(posts(), 1u);
    steps(310, "b"); // evicts a0..a49 (the batch) and b0..b9
    answer(0, 200);

    std::multiset<std::string> sent;
    for (const auto& name : names(0))
        sent.insert(name);
    EXPECT_EQ(body(1)["dropped"], 10) << "b0..b9 never went out";
    for (std::size_t post = 1; post < posts(); ++post) {
        if (post > 1) {
            EXPECT_EQ(body(post)["dropped"], 0);
        }
        for (const auto& name : names(post))
            sent.insert(name);
        answer(post, 200);
    }
    EXPECT_EQ(posts(), 7u);
    std::multiset<std::string> expected;
    for (int i = 0; i < 50; ++i)
        expected.insert("a" + std::to_string(i));
    for (int i = 10; i < 310; ++i)
        expected.insert("b" + std::to_string(i));
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(reporter->queue().events.empty());
}

TEST_F(ReporterTest, AFailedPostDuringAnOverflowCountsItsLostEventsAsDropped) {
    start();
    steps(50, "a");
    reporter->flush(Seconds(0));
    queue->advance(Seconds(0));
    steps(310, "b");
    answer(0, 500);
    queue->advance(Seconds(60));
    ASSERT_EQ(posts(), 2u);
    EXPECT_EQ(body(1)["dropped"], 60);
    EXPECT_EQ(names(1).front(), "b10");
}

TEST_F(ReporterTest, ASteadyStreamOfStepsCannotPostponeSendingPastAMinute) {
    start();
    std::optional<double> sentAt;
    for (int second = 0; second <= 200 && !sentAt; second += 5) {
        if (second % 15 == 0)
            reporter->step("tick");
        queue->advance(Seconds(5));
        if (posts() > 0)
            sentAt = second + 5;
    }
    EXPECT_EQ(sentAt, 60);
}

TEST_F(ReporterTest, ASteadyStreamCannotPostponeTheRetryPastTheBackOff) {
    start();
    reporter->step("s");
    queue->advance(Seconds(20));
    answer(0, 500);
    queue->advance(Seconds(60));
    answer(1, 500); // second failure: 120 s
    const auto failedAt = queue->now();
    std::optional<Seconds> sentAt;
    for (int i = 0; i < 40 && !sentAt; ++i) {
        if (i % 3 == 0)
            reporter->step("tick");
        queue->advance(Seconds(5));
        if (posts() > 2)
            sentAt = queue->now() - failedAt;
    }
    EXPECT_EQ(sentAt, Seconds(120));
}

TEST_F(ReporterTest, ANewStepShortensALongBackOff) {
    start();
    reporter->step("s");
    queue->advance(Seconds(20));
    for (int i = 0; i < 7; ++i) {
        answer(posts() - 1, 500);
        queue->advance(*queue->nextDue() - queue->now());
    }
    answer(posts() - 1, 500);
    ASSERT_EQ(reporter->failures(), 8);
    EXPECT_EQ(queue->nextDue(), queue->now() + Seconds(3600));
    const auto before = posts();
    reporter->step("new");
    queue->advance(Seconds(20));
    EXPECT_EQ(posts(), before + 1);
}

TEST_F(ReporterTest, TimeOfflineDoesNotCountAgainstTheLongestWait) {
    start();
    reporter->step("s");
    queue->advance(Seconds(10));
    network->setOnline(false);
    queue->advance(Seconds(600));
    network->setOnline(true);
    queue->advance(Seconds(0.5));
    EXPECT_EQ(posts(), 0u) << "still a second after the return, not at once";
    queue->advance(Seconds(0.5));
    EXPECT_EQ(posts(), 1u);
}

} // namespace
} // namespace pelloro
