// HTTP requests and large downloads, answered on the main thread.
//
// The app's service calls (device registration, live tickets, drafts, reports, the page version) and
// the update feed go through `send`: one request with a JSON (or empty) body, one answer held in
// memory. The self-update's archive goes through `download`, which streams the body into a file,
// reports progress and cuts the transfer off past a byte limit. The client adds nothing of its own:
// no cookies (the app puts the web view's session on the request itself), no cache, no redirects
// followed (a 3xx comes back as an answer, so a session header can never travel to another host).
//
//   HttpRequest request{.method = "POST", .url = base + "/api/me/mac-device", .body = json.dump()};
//   request.headers.push_back({"Content-Type", "application/json"});
//   call_ = client.send(std::move(request), [this](HttpResult result) {
//       if (auto* answer = std::get_if<HttpResponse>(&result)) use(answer->status, answer->body);
//   });
//
// Cancellation: the handle returned by `send` and `download` cancels its request when it is destroyed
// or `cancel` is called, and a cancelled request never calls back at all: not its completion, not its
// progress. An owner that drops the handle (or dies) therefore needs no liveness check in the
// callback. Code that must treat a called-off request as a failure does so where it cancels. Dropping
// the client cancels everything still under way, in the same silent way.
//
// Threading: call on the main thread; every callback arrives there (the GLib default main context),
// on a later turn, never from inside `send` or `download`. A callback may destroy its own handle.
#pragma once

#include "Platform/MainQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelloro {

// Header fields in order; a name may repeat. Names compare without regard to case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name` (any case), or none.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string method = "GET";
    // An absolute http or https address; which hosts may be plain http is the caller's decision.
    std::string url;
    HttpHeaders headers{};
    // The body's bytes, sent as they are; none sends no body. The caller sets "Content-Type".
    std::optional<std::string> body{};
    // The whole exchange, connecting included, must finish within this time.
    Seconds timeout{20};
    // An answer whose body grows past this is abandoned as `tooLarge`: a broken or hostile server
    // cannot make the app hold an unbounded answer in memory.
    std::uint64_t maxBodyBytes = 16 * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers{};
    // The body's bytes after any content encoding was undone; empty when there was none.
    std::string body{};
};

// Why no HTTP answer came. An HTTP answer of any status, 4xx and 5xx included, is an `HttpResponse`.
struct HttpFailure {
    enum class Kind {
        // The server could not be reached or the connection to it was lost: a name that does not
        // resolve, refused, unreachable, reset or closed before the answer was whole. Callers treat it
        // as being offline (log it, try later) rather than as a fault worth reporting.
        unreachable,
        // Any other failure below HTTP: a TLS refusal, an answer that is not HTTP, an address or
        // header the client will not send, a file that could not be written.
        transport,
        // The time-out passed (for a download: that long without a byte arriving).
        timedOut,
        // The answer's body passed the byte limit; nothing of it is kept.
        tooLarge,
    };
    Kind kind = Kind::transport;
    // A technical description for logs and reports.
    std::string message{};
};

// The kind as logs and reports spell it: its name, "unreachable", "transport", "timedOut" or
// "tooLarge".
std::string_view rawValue(HttpFailure::Kind kind);

using HttpResult = std::variant<HttpResponse, HttpFailure>;

// A download's target: a path the client creates (replacing a file there, mode 0600) and deletes
// again when the download does not complete with a 2xx answer; or an open file descriptor the caller
// owns and keeps open, written at its current offset and never closed or truncated by the client.
using DownloadTarget = std::variant<std::filesystem::path, int>;

struct DownloadRequest {
    std::string url;
    HttpHeaders headers{};
    DownloadTarget target{};
    // The longest silence allowed: the timer starts over whenever bytes arrive, since a large file
    // on a slow line legitimately takes longer than any fixed bound.
    Seconds timeout{60};
    // A transfer that announces or delivers more than this is cut off as `tooLarge`; set it to what
    // the caller expects (the update feed names the archive's size).
    std::uint64_t byteLimit = std::uint64_t{1} << 30;
};

// A finished download: the answer's status and headers and how many bytes went into the target.
// Only a 2xx answer's body is written; for any other status `bytes` is 0 and a path target is gone.
struct DownloadResponse {
    int status = 0;
    HttpHeaders headers{};
    std::uint64_t bytes = 0;
};

using DownloadResult = std::variant<DownloadResponse, HttpFailure>;

// Bytes received so far and the total the answer announced, when it announced one.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Cancels its request when destroyed or when `cancel` is called; move-only. After the request has
// finished, cancelling does nothing.
class HttpTask {
public:
    HttpTask() = default;
    explicit HttpTask(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    HttpTask(HttpTask&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    HttpTask& operator=(HttpTask&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;
    ~HttpTask() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }

private:
    std::function<void()> cancel_;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Sends one request; `done` gets the answer or the failure exactly once, unless cancelled.
    [[nodiscard]] virtual HttpTask send(HttpRequest request, std::function<void(HttpResult)> done) = 0;

    // GETs `request.url` into its target; `progress` (may be empty) follows each chunk written, then
    // `done` gets the outcome exactly once, unless cancelled.
    [[nodiscard]] virtual HttpTask download(DownloadRequest request, DownloadProgress progress,
                                            std::function<void(DownloadResult)> done) = 0;
};

} // namespace pelloro
