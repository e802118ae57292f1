// The app's client for the service's HTTP API: JSON in and out, sent as the signed-in user of the
// web inbox (the web view's cookies, a browser-like user agent and the service's own "Origin").
//
//   task_ = api.call<DraftAnswer>("POST", API::Paths::drafts(businessId),
//                                 API::Body{{"mode", "reply"}, {"parentId", messageId}},
//                                 weakly(weak_.get(), [](Replier& self, API::Result<DraftAnswer> result) {
//       if (!result) {
//           if (auto* failure = result.failure(); failure && failure->status == 401) self.signedOut();
//           return self.report(API::describe(result.error()));
//       }
//       self.fill(result.value());
//   }));
//
// Every answer from 200 to 299 gives its body; any other status is an `API::Failure` with the status,
// the service's error code and message. A failure below HTTP (unreachable, time-out, TLS) arrives as
// the client's `HttpFailure`, unchanged, so callers tell "the service said no" from "no answer came".
// A request that cannot be sent at all (an identifier that cannot be a path segment, a body that
// cannot be written as JSON) is `API::Refused` and nothing goes out.
//
// Identifiers from the service or from notices go into addresses only through `API::Paths`, which
// percent-encodes each one as a single path segment or query value and refuses those that cannot be
// one ("", ".", "..", anything with "/"), so that an id can never reach another path of the service.
//
// Cancellation: each request returns a `Task` that cancels it when destroyed; a cancelled request
// never calls back, whatever stage it was in (waiting for cookies or for the answer). Dropping the
// API drops the requests still waiting for cookies in the same silent way; one already sent is its
// task's to call off.
//
// Threading: main thread. `done` always runs there on a later turn, never from inside the call, and
// may destroy its own task. The API keeps nothing between requests.
#pragma once

#include "Pelloro/Services/Config.h"
#include "Pelloro/Services/WebSession.h"
#include "PelloroCore/NoticeDecoding.h"
#include "PelloroCore/ReportEvent.h"
#include "Platform/HttpClient.h"
#include "Platform/MainQueue.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace pelloro {

class API {
public:
    // The service answered with a status outside 200 to 299.
    struct Failure {
        std::int64_t status = 0;
        // The answer's "error" member when it is text, else "http_" and the status.
        std::string code;
        // The answer's "message" member when it is text, else "Pelloro answered " status ".".
        std::string message;

        const std::string& description() const { return message; }
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // Nothing was sent, for the reason given.
    struct Refused {
        std::string message;
        friend bool operator==(const Refused&, const Refused&) = default;
    };

    using Error = std::variant<Failure, HttpFailure, DecodeError, Refused>;

    // The text shown or reported for an error: a failure's message, the transport's description, the
    // decoder's description with where it happened, or why nothing was sent.
    static std::string describe(const Error& error);
    // The error as a failure report carries it.
    static ReportError reportError(const Error& error);

    // A value of `T`, or the error that stopped the request.
    template <class T> class Result {
    public:
        Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
        Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

        bool ok() const { return outcome_.index() == 0; }
        explicit operator bool() const { return ok(); }
        // Only when `ok()`.
        T& value() { return std::get<0>(outcome_); }
        const T& value() const { return std::get<0>(outcome_); }
        // Only when not `ok()`.
        const Error& error() const { return std::get<1>(outcome_); }
        // The service's failure when that is what the error is.
        const Failure* failure() const {
            return ok() ? nullptr : std::get_if<Failure>(&std::get<1>(outcome_));
        }

    private:
        std::variant<T, Error> outcome_;
    };

    // A request body: a JSON object.
    using Body = nlohmann::json::object_t;

    // A path on the service, starting with "/", possibly with a query; or why none could be made.
    class Path {
    public:
        // A fixed path of the app's own.
        Path(const char* text) : Path(std::string(text)) {}
        Path(std::string text);
        static Path refused(std::string why);

        // Empty when refused.
        const std::string& text() const { return text_; }
        const std::optional<std::string>& problem() const { return problem_; }

    private:
        Path() = default;
        std::string text_;
        std::optional<std::string> problem_;
    };

    // The paths of the service's calls, each identifier escaped (see above).
    struct Paths {
        // "/api/me/mac-device"
        static Path device();
        // "/api/me/mac-device/" device "/live"
        static Path live(std::string_view deviceId);
        // "/api/me/mac-device/" device "/missed?since=" since; the time text keeps ":" as it is.
        static Path missed(std::string_view deviceId, std::string_view since);
        // "/api/businesses/" business "/threads/" thread "/notification-action"
        static Path notificationAction(std::string_view businessId, std::string_view threadId);
        // "/api/businesses/" business "/drafts"
        static Path drafts(std::string_view businessId);
        // "/api/businesses/" business "/drafts/" draft
        static Path draft(std::string_view businessId, std::string_view draftId);
        // "/api/businesses/" business "/drafts/" draft "/send"
        static Path sendDraft(std::string_view businessId, std::string_view draftId);
        // "/api/me/push-devices/test"
        static Path testNotification();

        // `id` as one escaped path segment, or none when it cannot be one.
        static std::optional<std::string> segment(std::string_view id);
        // `value` escaped for a query value (":" and "@" stay, "&", "=", "+" and "#" do not).
        static std::string queryValue(std::string_view value);
    };

    // Cancels its request when destroyed or when `cancel` is called; move-only.
    class Task {
    public:
        Task();
        Task(Task&&) noexcept;
        Task& operator=(Task&&) noexcept;
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;
        ~Task();

        void cancel();

        struct Call;

    private:
        friend class API;
        explicit Task(std::unique_ptr<Call> call);
        std::unique_ptr<Call> call_;
    };

    struct Options {
        // The whole exchange, connecting included.
        Seconds timeout{20};
    };

    API(HttpClient& http, const WebSession& session, const Config& config, MainQueue& queue);
    API(HttpClient& http, const WebSession& session, const Config& config, MainQueue& queue, Options options);
    API(const API&) = delete;
    API& operator=(const API&) = delete;

    // Sends `method` to the base address followed by `path`, with `body` as JSON when there is one,
    // and gives the answer's bytes (possibly none) for a 2xx status.
    [[nodiscard]] Task raw(std::string method, Path path, std::optional<Body> body,
                           std::function<void(Result<std::string>)> done);

    // As `raw`, then reads the answer as `T` (an empty answer as "{}") with the notice decoder.
    template <class T>
    [[nodiscard]] Task call(std::string method, Path path, std::optional<Body> body,
                            std::function<void(Result<T>)> done) {
        return raw(std::move(method), std::move(path), std::move(body),
                   [done = std::move(done)](Result<std::string> answer) {
                       if (!answer)
                           done(Result<T>(answer.error()));
                       else
                           done(decodeAnswer<T>(answer.value()));
                   });
    }

    // The failure for an answer with `status` and `body` (which may be anything).
    static Failure failureOf(std::int64_t status, std::string_view body);

    template <class T> static Result<T> decodeAnswer(std::string_view bytes) {
        try {
            return Result<T>(NoticeDecoding::decode<T>(bytes.empty() ? std::string_view("{}") : bytes));
        } catch (const DecodeError& error) {
            return Result<T>(Error(error));
        } catch (const std::exception& error) {
            return Result<T>(Error(DecodeError(DecodeError::Kind::dataCorrupted, {}, error.what())));
        }
    }

private:
    HttpClient& http_;
    const WebSession& session_;
    MainQueue& queue_;
    std::string base_;
    Options options_;

    WeakPtrFactory<API> weak_{this}; // last
};

} // namespace pelloro
