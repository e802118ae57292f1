// The libsoup client against the stand-in service on loopback: real sockets, real HTTP, scripted
// faults. Each test runs the GLib main loop until its callback arrives, within a generous bound.
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Support/ClosedPort.h"
#include "Support/DevService.h"
#include "Support/MainLoop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace pelloro {
namespace {

using nlohmann::json;

// Reads the whole file as raw bytes; the empty braces are the end-of-stream iterator. A file that
// cannot be opened reads as an empty string, so a missing file and an empty one look the same
// here.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test a fresh folder, service and client. Exchanges go through sendAndWait and
// downloads through fetch, and both run the main loop until the outcome is in. The control calls
// (script, recorded) use the same client_ as the traffic under test, so they turn the same main
// loop too.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep the folders of tests running in parallel
        // processes apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("pelloro-http-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files put here are what the service hands out under /mac/, so the folder must exist
        // before putFile writes to it.
        std::filesystem::create_directories(folder_ / "files" / "mac");
        service_ = DevService::start({.downloadDir = folder_ / "files", .session = std::nullopt});
        // A skip in SetUp keeps the test body from running, so no test sees a null service_.
        // TearDown still runs and removes the folder.
        if (!service_)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
    }
    void TearDown() override {
        // With an error code passed in, a folder that cannot be removed does not throw out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    HttpResult exchange(HttpRequest request) { return sendAndWait(client_, std::move(request)); }

    // For tests that expect an answer of whatever status. A transport failure is recorded as a
    // non-fatal test failure and a default response comes back, so the caller runs on and its own
    // checks may fail as well.
    HttpResponse answerTo(HttpRequest request) {
        auto result = exchange(std::move(request));
        if (auto* failure = std::get_if<HttpFailure>(&result)) {
            ADD_FAILURE() << "failed: " << failure->message;
            return {};
        }
        return std::get<HttpResponse>(std::move(result));
    }

    // The mirror of answerTo: here an answer is the mistake, and its status is reported to show
    // what came instead.
    HttpFailure failureOf(HttpRequest request) {
        auto result = exchange(std::move(request));
        if (auto* answer = std::get_if<HttpResponse>(&result)) {
            ADD_FAILURE() << "answered " << answer->status << " instead of failing";
            return {};
        }
        return std::get<HttpFailure>(std::move(result));
    }

    // Runs one download to its end and collects the running totals if the caller wants them. The
    // callbacks refer to locals of this call, so the order of declaration matters: task comes
    // after result and is destroyed before it, which cancels a download still running after the
    // wait gave up.
    DownloadResult fetch(DownloadRequest request, std::vector<std::uint64_t>* progress = nullptr) {
        std::optional<DownloadResult> result;
        auto task = client_.download(
            std::move(request),
            [&](std::uint64_t received, auto) {
                if (progress)
                    progress->push_back(received);
            },
            [&](DownloadResult r) { result = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); })) << "no outcome in time";
        return result.value_or(HttpFailure{HttpFailure::Kind::transport, "test gave up"});
    }

    // Queues a fault with the service for requests to the path it names. The assertion inside
    // returns from this helper alone; the calling test is marked failed but carries on.
    void script(const json& fault) {
        auto answer =
            answerTo({.method = "POST", .url = service_->url("/_control/next"), .body = fault.dump()});
        ASSERT_EQ(answer.status, 200) << answer.body;
    }

    // Returns the requests the service has seen for this path as a JSON array, empty when there
    // were none. The path goes into the query unescaped, so it must not hold characters such as
    // "&" or "#".
    json recorded(const std::string& path) {
        auto answer = answerTo({.url = service_->url("/_control/requests?path=" + path)});
        return json::parse(answer.body);
    }

    // Fills the file with a pattern that repeats every 251 bytes: 0, 138, 25, 163 and so on. As
    // 251 is prime and divides no power of two, a block of 8192 bytes lost, doubled or swapped
    // shifts the pattern and shows up in a comparison. An existing file of that name is
    // overwritten.
    std::filesystem::path putFile(const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7919) % 251);
        const auto path = folder_ / "files" / "mac" / name;
        // The temporary stream closes at the end of this statement, so all bytes are written
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path folder_;
    std::unique_ptr<DevService> service_;
    // Declared last and so destroyed first: the client is gone before the service it talks to.
    SoupHttpClient client_;
};

TEST_F(HttpClientTest, AnswersCarryStatusHeadersAndBody) {
    // The next test gets 401 from this address without the cookie, so the 200 here also shows that
    // the Cookie header arrived.
    auto answer =
        answerTo({.method = "POST",
                  .url = service_->url("/api/me/mac-device"),
                  .headers = {{"Cookie", service_->sessionCookie()}, {"Content-Type", "application/json"}},
                  .body = R"({"install":"0b7c"})"});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(headerValue(answer.headers, "content-type"), "application/json");
    EXPECT_EQ(json::parse(answer.body)["device"]["id"], "device-1");
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersNotFailures) {
    auto answer = answerTo({.method = "POST", .url = service_->url("/api/me/mac-device"), .body = "{}"});
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(json::parse(answer.body)["error"], "unauthorized");

    // A gateway's HTML page where JSON is usual must come through untouched; the client does not
    // interpret bodies.
    script({{"path", "/api/version"}, {"status", 502}, {"body", "<html>bad gateway</html>"}});
    auto gateway = answerTo({.url = service_->url("/api/version")});
    EXPECT_EQ(gateway.status, 502);
    EXPECT_EQ(gateway.body, "<html>bad gateway</html>");
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAsGivenAndNothingOfItsOwn) {
    // The check mark takes several bytes in UTF-8, so a length counted in characters or a
    // re-encoding would change the recorded body.
    const std::string body = R"({"html":"<p>Hi ✓</p>"})";
    answerTo({.method = "PATCH",
              .url = service_->url("/api/businesses/b1/drafts/draft-9"),
              .headers = {{"Origin", "https://app.pelloro.example"},
                          {"Cookie", service_->sessionCookie()},
                          {"Content-Type", "application/json"},
                          {"User-Agent", "Mozilla/5.0 PelloroMac/1.0"}},
              .body = body});
    auto patch = recorded("/api/businesses/b1/drafts/draft-9");
    ASSERT_EQ(patch.size(), 1u);
    EXPECT_EQ(patch[0]["method"], "PATCH");
    EXPECT_EQ(patch[0]["body"], body);
    const auto headers = patch[0]["headers"];
    // Headers are recorded as name and value pairs. The lookup ignores case, takes the first match
    // and gives nullopt when the header is absent, which then fails the comparison instead of
    // crashing.
    auto value = [&](const std::string& name) {
        for (const auto& field : headers)
            if (g_ascii_strcasecmp(field[0].get<std::string>().c_str(), name.c_str()) == 0)
                return std::optional<std::string>(field[1].get<std::string>());
        return std::optional<std::string>();
    };
    EXPECT_EQ(value("Origin"), "https://app.pelloro.example");
    EXPECT_EQ(value("Cookie"), service_->sessionCookie());
    EXPECT_EQ(value("Content-Type"), "application/json");
    EXPECT_EQ(value("User-Agent"), "Mozilla/5.0 PelloroMac/1.0");

    // A request with nothing but an address: whatever else shows up in its headers was added by
    // the client.
    answerTo({.url = service_->url("/api/version")});
    auto get = recorded("/api/version");
    ASSERT_EQ(get.size(), 1u);
    EXPECT_EQ(get[0]["body"], "");
    for (const auto& field : get[0]["headers"]) {
        const auto name = field[0].get<std::string>();
        EXPECT_NE(g_ascii_strcasecmp(name.c_str(), "Content-Type"), 0);
        EXPECT_NE(g_ascii_strcasecmp(name.c_str(), "Cookie"), 0);
        EXPECT_NE(g_ascii_strcasecmp(name.c_str(), "User-Agent"), 0)
            << "the session adds no user agent of its own";
    }
}

TEST_F(HttpClientTest, KeepsNoCookiesOfItsOwn) {
    auto signIn = answerTo({.url = service_->url("/dev/sign-in")});
    // Without this check the 401 below would prove nothing, since there might have been no cookie
    // to keep.
    ASSERT_TRUE(headerValue(signIn.headers, "Set-Cookie").has_value());
    auto after =
        answerTo({.method = "POST", .url = service_->url("/api/me/push-devices/test"), .body = "{}"});
    EXPECT_EQ(after.status, 401) << "a cookie the server set must not come back by itself";
}

TEST_F(HttpClientTest, AnswerToHeadIsWholeWithoutABody) {
    putFile("Pelloro.zip", 2048);
    auto answer = answerTo({.method = "HEAD", .url = service_->url("/mac/Pelloro.zip")});
    EXPECT_EQ(answer.status, 200);
    // The length describes a body that never follows. A client that waited for those 2048 bytes,
    // or took their absence for a lost connection, would fail here.
    EXPECT_EQ(headerValue(answer.headers, "Content-Length"), "2048");
    EXPECT_TRUE(answer.body.empty());
}

TEST_F(HttpClientTest, DoesNotFollowRedirects) {
    script({{"path", "/api/me/mac-device"}, {"status", 302}, {"headers", {{"Location", "/api/version"}}}});
    auto answer = answerTo({.method = "POST",
                            .url = service_->url("/api/me/mac-device"),
                            .headers = {{"Cookie", service_->sessionCookie()}},
                            .body = "{}"});
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(headerValue(answer.headers, "Location"), "/api/version");
    EXPECT_TRUE(recorded("/api/version").empty())
        << "the session cookie would have travelled with the redirect";
}

TEST_F(HttpClientTest, AnswerThatComesTooLateTimesOut) {
    // The delay is 25 times the request's timeout of 0.2 s, so a slow machine does not blur which
    // of the two comes first.
    script({{"path", "/api/version"}, {"delayMs", 5000}});
    auto failure = failureOf({.url = service_->url("/api/version"), .timeout = Seconds(0.2)});
    EXPECT_EQ(failure.kind, HttpFailure::Kind::timedOut) << failure.message;
}

TEST_F(HttpClientTest, CancelledRequestNeverCallsBack) {
    script({{"path", "/api/version"}, {"delayMs", 300}});
    int calls = 0;
    {
        // The handle lives in this block alone, and leaving the block cancels the request. Waiting
        // until the service has recorded it means the cancel hits a request already under way, not
        // one still to be sent.
        auto task = client_.send({.url = service_->url("/api/version")}, [&](HttpResult) { ++calls; });
        runUntil([&] { return !recorded("/api/version").empty(); });
    }
    // A later exchange that outlasts the first one's delay: any stray callback would have come by now.
    script({{"path", "/api/me/mac-device"}, {"delayMs", 600}});
    // Waiting 600 ms for this answer keeps the main loop turning well past the first request's 300
    // ms.
    answerTo({.method = "POST", .url = service_->url("/api/me/mac-device"), .body = "{}"});
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, DroppingTheClientCancelsSilently) {
    script({{"path", "/api/version"}, {"delayMs", 300}});
    int calls = 0;
    // Declared outside the block so that the handle outlives its client: here it is the client's
    // end that cancels, and the handle must later be destroyed without it.
    HttpTask task;
    {
        SoupHttpClient shortLived;
        task = shortLived.send({.url = service_->url("/api/version")}, [&](HttpResult) { ++calls; });
    }
    script({{"path", "/api/me/mac-device"}, {"delayMs", 600}});
    answerTo({.method = "POST", .url = service_->url("/api/me/mac-device"), .body = "{}"});
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, CallbackMayDropItsOwnHandle) {
    std::optional<HttpTask> task;
    bool called = false;
    // The flag is set before the reset because dropping the handle may destroy this very callback
    // and its captures. The callback must also come after send has returned, or the assignment
    // would put the handle back and the last check would fail.
    task = client_.send({.url = service_->url("/api/version")}, [&](HttpResult) {
        called = true;
        task.reset();
    });
    ASSERT_TRUE(runUntil([&] { return called; }));
    EXPECT_FALSE(task.has_value());
}

TEST_F(HttpClientTest, ConnectionLostBeforeOrDuringTheAnswerIsUnreachable) {
    // libsoup sends once more when a kept-alive connection dies under a request, so the fault stays
    // for a few tries: every connection to this server breaks.
    const std::vector<json> faults = {
        {{"path", "/api/version"}, {"drop", true}, {"times", 3}},
        {{"path", "/api/version"},
         {"dropAfterBytes", 4},
         {"body", R"({"version":"abcdefgh"})"},
         {"times", 3}},
    };
    // The first fault breaks the connection before any answer, the second after 4 bytes with a
    // body of 22. Both must give the same kind.
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.dump());
        script(fault);
        auto failure = failureOf({.url = service_->url("/api/version")});
        EXPECT_EQ(failure.kind, HttpFailure::Kind::unreachable) << failure.message;
        EXPECT_FALSE(failure.message.empty());
        // One request may not use up all three tries, and what is left of this fault must not meet
        // the next round.
        answerTo({.method = "POST", .url = service_->url("/_control/reset")});
    }
}

TEST_F(HttpClientTest, NobodyListeningIsUnreachable) {
    auto failure = failureOf({.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/api/version"});
    EXPECT_EQ(failure.kind, HttpFailure::Kind::unreachable) << failure.message;
}

TEST_F(HttpClientTest, UnusableRequestsFailOnALaterTurnWithoutTraffic) {
    // In turn: a scheme that is not HTTP, text that is no URL, a line break that would start a
    // second header, a space in a header name, and a space in the method.
    const std::vector<HttpRequest> requests = {
        {.url = "ftp://127.0.0.1/file"},
        {.url = "not an address"},
        {.url = service_->url("/api/version"), .headers = {{"X-Evil", "a\r\nCookie: stolen=1"}}},
        {.url = service_->url("/api/version"), .headers = {{"Bad Name", "x"}}},
        {.method = "GET /x", .url = service_->url("/api/version")},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.url + " " + request.method);
        bool called = false;
        std::optional<HttpResult> result;
        auto task = client_.send(request, [&](HttpResult r) {
            called = true;
            result = std::move(r);
        });
        // Checked before the main loop turns, so the caller is sure to hold the handle before its
        // callback runs.
        EXPECT_FALSE(called) << "answered from inside send";
        ASSERT_TRUE(runUntil([&] { return called; }));
        ASSERT_TRUE(std::holds_alternative<HttpFailure>(*result));
        EXPECT_EQ(std::get<HttpFailure>(*result).kind, HttpFailure::Kind::transport);
    }
    EXPECT_TRUE(recorded("/api/version").empty());
}

TEST_F(HttpClientTest, AnswerLargerThanItsLimitIsRefused) {
    script({{"path", "/api/version"}, {"body", std::string(5000, 'x')}});
    auto failure = failureOf({.url = service_->url("/api/version"), .maxBodyBytes = 4096});
    EXPECT_EQ(failure.kind, HttpFailure::Kind::tooLarge);
}

TEST_F(HttpClientTest, DownloadsIntoAFileWithProgress) {
    // The query makes the service stream the file without announcing its length. The second round
    // also finds the first round's file at the target and must replace it.
    for (const std::string query : {"", "?chunked"}) {
        SCOPED_TRACE(query.empty() ? "with length" : "chunked");
        const auto source = putFile("Pelloro.zip", 300 * 1024 + 17);
        const auto target = folder_ / "download.zip";
        std::vector<std::uint64_t> progress;
        auto result =
            fetch({.url = service_->url("/mac/Pelloro.zip" + query), .target = target, .byteLimit = 1 << 20},
                  &progress);
        ASSERT_TRUE(std::holds_alternative<DownloadResponse>(result))
            << std::get<HttpFailure>(result).message;
        const auto& done = std::get<DownloadResponse>(result);
        EXPECT_EQ(done.status, 200);
        EXPECT_EQ(done.bytes, std::filesystem::file_size(source));
        EXPECT_EQ(slurp(target), slurp(source));
        ASSERT_FALSE(progress.empty());
        // Progress reports running totals, not the size of each piece, so the values never fall
        // and the last equals the file's size.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), done.bytes);
    }
}

TEST_F(HttpClientTest, DownloadPastItsLimitIsCutOffAndLeavesNoFile) {
    putFile("Pelloro.zip", 200 * 1024);
    // Announced length over the limit, and a stream that never announced one and just keeps coming.
    for (const std::string query : {"", "?chunked"}) {
        SCOPED_TRACE(query.empty() ? "with length" : "chunked");
        const auto target = folder_ / "download.zip";
        std::vector<std::uint64_t> progress;
        auto result = fetch(
            {.url = service_->url("/mac/Pelloro.zip" + query), .target = target, .byteLimit = 100 * 1024},
            &progress);
        ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
        EXPECT_EQ(std::get<HttpFailure>(result).kind, HttpFailure::Kind::tooLarge);
        EXPECT_FALSE(std::filesystem::exists(target));
        // No report may exceed the limit, even for the piece that crosses it. An empty list passes
        // too, as when the announced length alone is enough to refuse.
        for (auto received : progress)
            EXPECT_LE(received, 100u * 1024);
    }
}

TEST_F(HttpClientTest, DownloadOfAMissingFileWritesNothing) {
    const auto target = folder_ / "download.zip";
    auto result = fetch({.url = service_->url("/mac/Missing.zip"), .target = target});
    ASSERT_TRUE(std::holds_alternative<DownloadResponse>(result));
    // As with send, an error status is an answer, not a failure; but its body is neither counted
    // nor saved to the target.
    EXPECT_EQ(std::get<DownloadResponse>(result).status, 404);
    EXPECT_EQ(std::get<DownloadResponse>(result).bytes, 0u);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(HttpClientTest, DownloadCutShortIsUnreachableAndLeavesNoFile) {
    // The fault brings its own body, so no file is put in place: 1000 of 4000 bytes are let
    // through before the drop.
    script({{"path", "/mac/Pelloro.zip"}, {"dropAfterBytes", 1000}, {"body", std::string(4000, 'z')}});
    const auto target = folder_ / "download.zip";
    auto result = fetch({.url = service_->url("/mac/Pelloro.zip"), .target = target});
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
    EXPECT_EQ(std::get<HttpFailure>(result).kind, HttpFailure::Kind::unreachable)
        << std::get<HttpFailure>(result).message;
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(HttpClientTest, DownloadThatFallsSilentTimesOut) {
    putFile("Pelloro.zip", 1024);
    script({{"path", "/mac/Pelloro.zip"}, {"delayMs", 5000}});
    auto result = fetch(
        {.url = service_->url("/mac/Pelloro.zip"), .target = folder_ / "d.zip", .timeout = Seconds(0.2)});
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
    EXPECT_EQ(std::get<HttpFailure>(result).kind, HttpFailure::Kind::timedOut);
}

TEST_F(HttpClientTest, DownloadIntoADescriptorLeavesItOpenAndWritesAtItsOffset) {
    const auto source = putFile("latest.json", 5000);
    const auto path = folder_ / "fd-target";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::write(fd.get(), "HEAD", 4), 4);
    // The target may be an open descriptor instead of a path. Writing starts at its offset, 4, and
    // leaves it at 5004, where "TAIL" then lands; a truncate or a seek to the start would lose
    // "HEAD".
    auto result = fetch({.url = service_->url("/mac/latest.json"), .target = fd.get()});
    ASSERT_TRUE(std::holds_alternative<DownloadResponse>(result));
    EXPECT_EQ(::write(fd.get(), "TAIL", 4), 4) << "the caller's descriptor must stay open";
    fd.reset();
    EXPECT_EQ(slurp(path), "HEAD" + slurp(source) + "TAIL");
}

TEST_F(HttpClientTest, DownloadCancelledFromItsProgressNeverFinishes) {
    putFile("Pelloro.zip", 300 * 1024);
    const auto target = folder_ / "download.zip";
    std::optional<HttpTask> task;
    int progressCalls = 0;
    bool finished = false;
    task = client_.download(
        {.url = service_->url("/mac/Pelloro.zip"), .target = target},
        [&](std::uint64_t, auto) {
            ++progressCalls;
            // Drops the handle from inside the download's own callback, with most of the 300 KiB
            // probably still to come.
            task.reset();
        },
        [&](DownloadResult) { finished = true; });
    ASSERT_TRUE(runUntil([&] { return progressCalls > 0; }));
    script({{"path", "/api/version"}, {"delayMs", 300}});
    // The delayed answer keeps the main loop running for another 300 ms, time for a stray progress
    // or finish call to show itself.
    answerTo({.url = service_->url("/api/version")});
    EXPECT_EQ(progressCalls, 1);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(HttpClientTest, DownloadRefusesToWriteThroughALink) {
    putFile("Pelloro.zip", 1024);
    const auto victim = folder_ / "victim";
    std::ofstream(victim) << "keep me";
    const auto target = folder_ / "download.zip";
    std::filesystem::create_symlink(victim, target);
    // The link points to an existing file, so following it would overwrite that file. The target
    // has to be opened before the request goes out, which is why the service must have recorded
    // nothing.
    auto result = fetch({.url = service_->url("/mac/Pelloro.zip"), .target = target});
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_TRUE(recorded("/mac/Pelloro.zip").empty())
        << "nothing is fetched for a place that cannot be written";
}

} // namespace
} // namespace pelloro
