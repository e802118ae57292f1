// The reporter for real: the GLib main queue, the libsoup client and the stand-in service on
// loopback, with a real queue file. Only the network monitor is a fake, so that a machine without
// a network route still counts as online.
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeNetworkMonitor.h"
#include "Pelloro/Services/Reporter.h"
#include "PelloroCore/ReportJson.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Support/DevService.h"
#include "Support/MainLoop.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <unistd.h>

namespace pelloro {
namespace {

using nlohmann::json;

class ReporterServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        reporter = std::make_unique<Reporter>();
        folder = std::filesystem::temp_directory_path() /
                 ("pelloro-reporter-service-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        service = DevService::start();
        if (!service)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
    }
    void TearDown() override {
        reporter = std::make_unique<Reporter>();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void start() {
        const auto session = service->sessionCookie();
        reporter->start({
            .queue = queue,
            .http = http,
            .network = network,
            .authorize =
                [session](HttpRequest request, std::function<void(HttpRequest)> next) {
                    request.headers.push_back({"Cookie", session});
                    request.headers.push_back({"User-Agent", "Pelloro-test"});
                    next(std::move(request));
                },
            .base = service->url("/"),
            .app = {"1.4.2", "57", "6.8.0"},
            .install = "0f8fad5b-d9cb-469f-a165-70867728950e",
            .file = folder / "Pelloro" / "reports.json",
        });
    }

    json get(const std::string& path) {
        auto result = sendAndWait(http, {.url = service->url(path)});
        auto* answer = std::get_if<HttpResponse>(&result);
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "GET " << path << " failed";
            return json();
        }
        return json::parse(answer->body);
    }
    void script(const json& fault) {
        auto result = sendAndWait(
            http, {.method = "POST", .url = service->url("/_control/next"), .body = fault.dump()});
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    }
    // Turns the loop until the post is over: the queue handled or a failure counted.
    bool waitForTheSend() {
        return runUntil([this] {
            return !reporter->sending() && (reporter->queue().events.empty() || reporter->failures() > 0);
        });
    }

    CapturingLogSink::Installed log = CapturingLogSink::install();
    // Before the reporter, which they must outlive.
    GLibMainQueue queue;
    SoupHttpClient http;
    FakeNetworkMonitor network{true};
    std::unique_ptr<Reporter> reporter = std::make_unique<Reporter>();
    std::unique_ptr<DevService> service;
    std::filesystem::path folder;
};

TEST_F(ReporterServiceTest, TheServiceRecordsTheBatchAsSent) {
    start();
    reporter->step("opened", {{"source", "shortcut"}, {"ms", 120}, {"pinned", false}});
    reporter->error("reply failed", ReportError{"NSURLErrorDomain", -1001, "timed out", "POSIX 60: gone"});
    reporter->flush(Seconds(0));
    ASSERT_TRUE(waitForTheSend());
    EXPECT_EQ(reporter->failures(), 0);
    EXPECT_TRUE(reporter->queue().events.empty());

    const auto reports = get("/_control/reports");
    ASSERT_EQ(reports.size(), 1u);
    const auto& batch = reports[0];
    EXPECT_EQ(batch["app"], json({{"version", "1.4.2"}, {"build", "57"}, {"os", "6.8.0"}}));
    EXPECT_EQ(batch["install"], "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(batch["dropped"], 0);
    ASSERT_EQ(batch["events"].size(), 2u);
    const auto& step = batch["events"][0];
    EXPECT_EQ(step["level"], "step");
    EXPECT_EQ(step["name"], "opened");
    EXPECT_EQ(step["props"], json({{"source", "shortcut"}, {"ms", 120.0}, {"pinned", false}}));
    EXPECT_FALSE(step.contains("error"));
    EXPECT_TRUE(std::regex_match(step["at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)")));
    const auto& failure = batch["events"][1];
    EXPECT_EQ(failure["level"], "error");
    EXPECT_EQ(failure["error"], json({{"domain", "NSURLErrorDomain"},
                                      {"code", -1001},
                                      {"message", "timed out"},
                                      {"underlying", "POSIX 60: gone"}}));

    const auto requests = get("/_control/requests?path=/api/mac/report");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    std::map<std::string, std::string> headers;
    for (const auto& header : requests[0]["headers"])
        headers[header[0].get<std::string>()] = header[1].get<std::string>();
    EXPECT_EQ(headers["Origin"], service->url());
    EXPECT_EQ(headers["Content-Type"], "application/json");
    EXPECT_EQ(headers["User-Agent"], "Pelloro-test");

    std::ifstream in(folder / "Pelloro" / "reports.json");
    EXPECT_EQ(ReportJson::decode<ReportQueue>(std::string{std::istreambuf_iterator<char>(in), {}}),
              ReportQueue{});
}

TEST_F(ReporterServiceTest, AFailingServiceKeepsTheBatchAndARefusingOneDropsIt) {
    struct Row {
        int status;
        std::int64_t failures;
        std::size_t kept;
        std::string line;
    };
    const std::vector<Row> rows = {
        {500, 1, 1, "reports not sent (1): "},
        {413, 0, 0, "the server refused a batch: 413"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        reporter = std::make_unique<Reporter>();
        log->clear();
        start();
        script({{"path", "/api/mac/report"}, {"status", row.status}, {"times", 1}});
        reporter->warn("w");
        reporter->flush(Seconds(0));
        ASSERT_TRUE(waitForTheSend());
        EXPECT_EQ(reporter->failures(), row.failures);
        EXPECT_EQ(reporter->queue().events.size(), row.kept);
        EXPECT_TRUE(log->contains(LogLevel::error, "report", row.line));
    }
    EXPECT_TRUE(get("/_control/reports").empty());
}

} // namespace
} // namespace pelloro
