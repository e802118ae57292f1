// The stand-in service answers as the service would where the app's tests rely on it: the session
// check, the error form, the download folder's edges and the control API's scripting.
#include "Platform/Linux/SoupHttpClient.h"
#include "Support/DevService.h"
#include "Support/MainLoop.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace pelloro {
namespace {

using nlohmann::json;

class DevServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("pelloro-devservice-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "files" / "mac");
        std::ofstream(folder_ / "files" / "mac" / "latest.json") << R"({"version":"2.0"})";
        std::ofstream(folder_ / "secret") << "outside";
        std::filesystem::create_symlink(folder_ / "secret", folder_ / "files" / "mac" / "link");
        service_ = DevService::start({.downloadDir = folder_ / "files"});
        if (!service_)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    HttpResponse call(std::string method, const std::string& path, std::optional<std::string> body = {},
                      bool signedIn = true) {
        HttpRequest request{.method = std::move(method), .url = service_->url(path), .body = std::move(body)};
        if (signedIn)
            request.headers.emplace_back("Cookie", "other=1; " + service_->sessionCookie());
        auto result = sendAndWait(client_, std::move(request));
        if (auto* failure = std::get_if<HttpFailure>(&result)) {
            ADD_FAILURE() << path << ": " << failure->message;
            return {};
        }
        return std::get<HttpResponse>(std::move(result));
    }

    std::filesystem::path folder_;
    std::unique_ptr<DevService> service_;
    SoupHttpClient client_;
};

TEST_F(DevServiceTest, EveryUserPathWantsTheSessionAndAnswersInTheErrorForm) {
    const std::string device =
        json::parse(call("POST", "/api/me/mac-device", R"({"install":"i1"})").body)["device"]["id"];
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"POST", "/api/me/mac-device"},
        {"GET", "/api/me/mac-device/" + device + "/live"},
        {"GET", "/api/me/mac-device/" + device + "/missed?since=2026-01-01T00:00:00Z"},
        {"POST", "/api/businesses/b/threads/t/notification-action"},
        {"POST", "/api/businesses/b/drafts"},
        {"PATCH", "/api/businesses/b/drafts/draft-1"},
        {"POST", "/api/businesses/b/drafts/draft-1/send"},
        {"POST", "/api/me/push-devices/test"},
    };
    for (const auto& [method, path] : paths) {
        SCOPED_TRACE(method + " " + path);
        auto answer = call(method, path, "{}", false);
        EXPECT_EQ(answer.status, 401);
        auto body = json::parse(answer.body);
        EXPECT_EQ(body["error"], "unauthorized");
        EXPECT_TRUE(body["message"].is_string());
    }
}

TEST_F(DevServiceTest, AReplyGoesThroughDraftFillAndSend) {
    auto draft =
        json::parse(call("POST", "/api/businesses/b1/drafts", R"({"mode":"reply","parentId":"m1"})").body);
    const std::string id = draft["draft"]["id"];
    EXPECT_TRUE(draft["draft"]["html"].is_string());
    EXPECT_EQ(call("PATCH", "/api/businesses/b1/drafts/" + id, R"({"html":"<p>Yes</p>"})").status, 200);
    EXPECT_EQ(call("POST", "/api/businesses/b1/drafts/" + id + "/send", "{}").status, 200);
    EXPECT_EQ(call("POST", "/api/businesses/b1/drafts/" + id + "/send", "{}").status, 404)
        << "sent once only";
    auto state = json::parse(call("GET", "/_control/state").body);
    ASSERT_EQ(state["sent"].size(), 1u);
    EXPECT_EQ(state["sent"][0]["html"], "<p>Yes</p>");
}

TEST_F(DevServiceTest, TicketsAndMissedNoticesAreForRegisteredDevicesOnly) {
    EXPECT_EQ(call("GET", "/api/me/mac-device/device-77/live").status, 404);
    const std::string device =
        json::parse(call("POST", "/api/me/mac-device", R"({"install":"i1"})").body)["device"]["id"];
    EXPECT_EQ(json::parse(call("POST", "/api/me/mac-device", R"({"install":"i1"})").body)["device"]["id"],
              device)
        << "the same installation keeps its device";
    auto live = json::parse(call("GET", "/api/me/mac-device/" + device + "/live").body)["live"];
    for (const char* key : {"url", "host", "channel", "token", "expiresAt"})
        EXPECT_TRUE(live[key].is_string()) << key;

    call(
        "POST", "/_control/notices",
        R"([{"kind":"mail","id":"old","at":"2026-01-01T00:00:00Z"},{"kind":"mail","id":"new","at":"2026-03-01T00:00:00Z"}])");
    auto missed =
        json::parse(call("GET", "/api/me/mac-device/" + device + "/missed?since=2026-02-01T00:00:00Z").body);
    ASSERT_EQ(missed["notices"].size(), 1u);
    EXPECT_EQ(missed["notices"][0]["id"], "new");
    EXPECT_EQ(call("GET", "/api/me/mac-device/" + device + "/missed?since=yesterday").status, 400);
}

TEST_F(DevServiceTest, ReportBatchesAreKeptOrRefusedAsTheServiceWould) {
    EXPECT_EQ(
        call("POST", "/api/mac/report", R"({"events":[{"name":"launched"}],"dropped":0})", false).status,
        200);
    EXPECT_EQ(call("POST", "/api/mac/report", R"({"no":"events"})", false).status, 400);
    EXPECT_EQ(
        call("POST", "/api/mac/report", R"({"events":[)" + std::string(1100000, ' ') + "]}", false).status,
        413);
    auto reports = json::parse(call("GET", "/_control/reports").body);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["events"][0]["name"], "launched");
}

TEST_F(DevServiceTest, ServesTheDownloadFolderAndNothingOutsideIt) {
    EXPECT_EQ(call("GET", "/mac/latest.json").body, R"({"version":"2.0"})");
    for (const char* path :
         {"/mac/link", "/mac/../../secret", "/mac/%2e%2e/%2e%2e/secret", "/mac/", "/.hidden"}) {
        SCOPED_TRACE(path);
        auto answer = call("GET", path);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.find("outside"), std::string::npos);
    }
}

TEST_F(DevServiceTest, ScriptedAnswersReplaceTheNormalOneForTheirCount) {
    EXPECT_EQ(call("POST", "/_control/next", R"({"path":"/api/version","status":503,"times":2})").status,
              200);
    EXPECT_EQ(call("POST", "/_control/next", R"({"path":"/api/version","malformed":true})").status, 200);
    EXPECT_EQ(call("GET", "/api/version").status, 503);
    EXPECT_EQ(call("GET", "/api/version").status, 503);
    auto broken = call("GET", "/api/version");
    EXPECT_EQ(broken.status, 200);
    EXPECT_TRUE(json::parse(broken.body, nullptr, false).is_discarded());
    EXPECT_EQ(json::parse(call("GET", "/api/version").body)["version"], "devservice-0001");

    EXPECT_EQ(call("POST", "/_control/next", R"({"path":"api/version"})").status, 400);
    EXPECT_EQ(
        call("POST", "/_control/next", R"([{"path":"/a","status":200},{"path":"/b","status":99}])").status,
        400);
    EXPECT_EQ(call("GET", "/a").status, 404) << "a list with a bad entry scripts nothing";

    auto recorded = json::parse(call("GET", "/_control/requests?path=/api/version").body);
    EXPECT_EQ(recorded.size(), 4u);
    call("POST", "/_control/reset");
    EXPECT_TRUE(json::parse(call("GET", "/_control/requests").body).empty());
}

} // namespace
} // namespace pelloro
