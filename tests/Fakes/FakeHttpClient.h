// An HTTP client for controller tests: it records every request and lets the test answer each one
// when it chooses, so ordering, overlapping requests and cancellation can be checked exactly.
//
//   FakeHttpClient http;
//   controller.start();                      // sends something
//   ASSERT_EQ(http.sent().size(), 1u);
//   EXPECT_EQ(http.sent()[0].request.url, base + "/api/me/mac-device");
//   http.answer(0, 200, R"({"device":{"id":"d1"}})");
//
// Answers run the caller's callback at once, from inside `answer`/`fail`, as a later main-loop turn
// would. A cancelled request is kept in the record (marked `cancelled`) and answering it does nothing,
// just as the real client never calls back after cancellation.
#pragma once

#include "Platform/HttpClient.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pelloro {

class FakeHttpClient final : public HttpClient {
public:
    struct Sent {
        HttpRequest request;
        bool cancelled = false;
        bool answered = false;
        std::function<void(HttpResult)> done;
    };
    struct Download {
        DownloadRequest request;
        bool cancelled = false;
        bool answered = false;
        DownloadProgress progress;
        std::function<void(DownloadResult)> done;
    };

    HttpTask send(HttpRequest request, std::function<void(HttpResult)> done) override;
    HttpTask download(DownloadRequest request, DownloadProgress progress,
                      std::function<void(DownloadResult)> done) override;

    // Every request in the order sent, including cancelled and answered ones.
    const std::vector<Sent>& sent() const { return *sent_; }
    const std::vector<Download>& downloads() const { return *downloads_; }
    // Indexes of requests neither answered nor cancelled.
    std::vector<std::size_t> open() const;

    // Answers request `index`; false (and nothing called) when it was cancelled or answered before.
    bool answer(std::size_t index, HttpResponse response);
    bool answer(std::size_t index, int status, std::string body = {}, HttpHeaders headers = {});
    bool fail(std::size_t index, HttpFailure::Kind kind, std::string message = "fake failure");
    // Answers the last request sent, whichever it is.
    bool answerLast(int status, std::string body = {});

    bool progress(std::size_t index, std::uint64_t received, std::optional<std::uint64_t> total);
    bool finishDownload(std::size_t index, DownloadResult result);

private:
    // Shared with the handles, which may outlive the client.
    std::shared_ptr<std::vector<Sent>> sent_ = std::make_shared<std::vector<Sent>>();
    std::shared_ptr<std::vector<Download>> downloads_ = std::make_shared<std::vector<Download>>();
};

} // namespace pelloro
