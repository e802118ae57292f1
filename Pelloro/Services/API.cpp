#include "Pelloro/Services/API.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace pelloro {
namespace {

// Identifiers in a path keep only the unreserved characters: ";", "," and the like are legal in a
// segment but some servers give them meanings of their own.
constexpr auto segmentChars = boost::urls::unreserved_chars;
// A query value may keep ":" and "@", so an internet time ("2026-03-01T08:00:00Z") goes as it is;
// "+" must not, or a time zone offset would come back as a space.
constexpr auto queryValueChars = boost::urls::unreserved_chars + boost::urls::grammar::lut_chars(":@");

// At most this much of a refused identifier goes into the message, escaped so that it is readable.
constexpr std::size_t shownIdLength = 60;

std::string shown(std::string_view id) {
    auto text = boost::urls::encode(id, segmentChars);
    if (text.size() > shownIdLength)
        text = text.substr(0, shownIdLength) + "...";
    return "\"" + text + "\"";
}

// The escaped segments of `ids` (what each is, and its value), or the path refused at the first that
// cannot be a segment.
std::optional<API::Path> refusal(std::initializer_list<std::pair<std::string_view, std::string_view>> ids) {
    for (const auto& [what, id] : ids)
        if (!API::Paths::segment(id))
            return API::Path::refused("the " + std::string(what) + " " + shown(id) +
                                      " can't be part of an address: nothing was sent");
    return std::nullopt;
}

std::string escaped(std::string_view id) {
    return *API::Paths::segment(id);
}

std::string_view kindName(HttpFailure::Kind kind) {
    switch (kind) {
    case HttpFailure::Kind::unreachable:
        return "unreachable";
    case HttpFailure::Kind::transport:
        return "transport";
    case HttpFailure::Kind::timedOut:
        return "timedOut";
    case HttpFailure::Kind::tooLarge:
        return "tooLarge";
    }
    return "transport";
}

} // namespace

struct API::Shared {
    HttpClient& http;
    const WebSession& session;
    MainQueue& queue;
    std::string base;
    Options options;
};

struct API::Task::Call {
    HttpTask http;
};

void API::Task::cancel() {
    // The call is owned here alone: once it goes, every stage's weak hold on it fails and no callback
    // runs; the HTTP task's destructor cancels the exchange itself.
    call_.reset();
}

API::Path::Path(std::string text) {
    if (!text.starts_with('/'))
        problem_ = "a path on the service starts with \"/\": nothing was sent";
    else
        text_ = std::move(text);
}

API::Path API::Path::refused(std::string why) {
    Path path;
    path.problem_ = std::move(why);
    return path;
}

std::optional<std::string> API::Paths::segment(std::string_view id) {
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos)
        return std::nullopt;
    return boost::urls::encode(id, segmentChars);
}

std::string API::Paths::queryValue(std::string_view value) {
    return boost::urls::encode(value, queryValueChars);
}

API::Path API::Paths::device() {
    return "/api/me/mac-device";
}

API::Path API::Paths::live(std::string_view deviceId) {
    if (auto refused = refusal({{"device id", deviceId}}))
        return *refused;
    return "/api/me/mac-device/" + escaped(deviceId) + "/live";
}

API::Path API::Paths::missed(std::string_view deviceId, std::string_view since) {
    if (auto refused = refusal({{"device id", deviceId}}))
        return *refused;
    if (since.empty())
        return Path::refused("missed notices since no time: nothing was sent");
    return "/api/me/mac-device/" + escaped(deviceId) + "/missed?since=" + queryValue(since);
}

API::Path API::Paths::notificationAction(std::string_view businessId, std::string_view threadId) {
    if (auto refused = refusal({{"business id", businessId}, {"thread id", threadId}}))
        return *refused;
    return "/api/businesses/" + escaped(businessId) + "/threads/" + escaped(threadId) +
           "/notification-action";
}

API::Path API::Paths::drafts(std::string_view businessId) {
    if (auto refused = refusal({{"business id", businessId}}))
        return *refused;
    return "/api/businesses/" + escaped(businessId) + "/drafts";
}

API::Path API::Paths::draft(std::string_view businessId, std::string_view draftId) {
    if (auto refused = refusal({{"business id", businessId}, {"draft id", draftId}}))
        return *refused;
    return "/api/businesses/" + escaped(businessId) + "/drafts/" + escaped(draftId);
}

API::Path API::Paths::sendDraft(std::string_view businessId, std::string_view draftId) {
    auto path = draft(businessId, draftId);
    if (path.problem())
        return path;
    return path.text() + "/send";
}

API::Path API::Paths::testNotification() {
    return "/api/me/push-devices/test";
}

std::string API::describe(const Error& error) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Failure>) {
                return e.message;
            } else if constexpr (std::is_same_v<E, HttpFailure>) {
                return e.message;
            } else if constexpr (std::is_same_v<E, DecodeError>) {
                const auto where = e.pathText();
                return "the service's answer can't be read: " + e.description() +
                       (where.empty() ? std::string() : " (at " + where + ")");
            } else {
                return e.message;
            }
        },
        error);
}

ReportError API::reportError(const Error& error) {
    return std::visit(
        [&](const auto& e) -> ReportError {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Failure>)
                return {"API.Failure", e.status, describe(error), std::nullopt};
            else if constexpr (std::is_same_v<E, HttpFailure>)
                return {"HttpFailure." + std::string(kindName(e.kind)), 0, describe(error), std::nullopt};
            else if constexpr (std::is_same_v<E, DecodeError>)
                return {"DecodeError", static_cast<std::int64_t>(e.kind()), describe(error), std::nullopt};
            else
                return {"API.Refused", 0, describe(error), std::nullopt};
        },
        error);
}

API::Failure API::failureOf(std::int64_t status, std::string_view body) {
    const auto number = std::to_string(status);
    Failure failure{status, "http_" + number, "Pelloro answered " + number + "."};
    nlohmann::json json;
    try {
        json = NoticeDecoding::parse(body);
    } catch (const DecodeError&) {
        return failure; // not JSON: an error page of a proxy, say
    }
    if (!json.is_object())
        return failure;
    if (auto code = json.find("error"); code != json.end() && code->is_string())
        failure.code = code->get<std::string>();
    if (auto message = json.find("message"); message != json.end() && message->is_string())
        failure.message = message->get<std::string>();
    return failure;
}

API::API(HttpClient& http, const WebSession& session, const Config& config, MainQueue& queue)
    : API(http, session, config, queue, Options{}) {}

API::API(HttpClient& http, const WebSession& session, const Config& config, MainQueue& queue, Options options)
    : shared_(std::make_shared<Shared>(Shared{http, session, queue, config.base(), options})) {}

API::~API() = default;

API::Task API::raw(std::string method, Path path, std::optional<Body> body,
                   std::function<void(Result<std::string>)> done) {
    auto call = std::make_shared<Task::Call>();
    std::weak_ptr<Task::Call> weakCall = call;

    auto refuse = [&](std::string why) {
        shared_->queue.post([weakCall, done = std::move(done), why = std::move(why)] {
            if (weakCall.lock())
                done(Result<std::string>(Error(Refused{why})));
        });
        return Task(std::move(call));
    };

    if (path.problem())
        return refuse(*path.problem());

    HttpRequest request;
    request.method = std::move(method);
    // The base never ends with "/" and a path always starts with one: exactly one between them.
    request.url = shared_->base + path.text();
    request.timeout = shared_->options.timeout;
    if (!boost::urls::parse_uri(request.url))
        return refuse("not an address: " + request.url + ": nothing was sent");
    if (body) {
        try {
            request.body = nlohmann::json(std::move(*body)).dump();
        } catch (const nlohmann::json::exception& error) {
            return refuse(std::string("the request can't be written as JSON: ") + error.what() +
                          ": nothing was sent");
        }
        request.headers.emplace_back("Content-Type", "application/json");
    }
    request.headers.emplace_back("Origin", shared_->base);

    std::weak_ptr<Shared> weakShared = shared_;
    shared_->session.authorize(
        std::move(request), [weakCall, weakShared, done = std::move(done)](HttpRequest ready) mutable {
            auto shared = weakShared.lock();
            auto live = weakCall.lock();
            if (!shared || !live)
                return;
            live->http =
                shared->http.send(std::move(ready), [weakCall, done = std::move(done)](HttpResult result) {
                    // Held for the length of the callback, which may drop the caller's task.
                    auto alive = weakCall.lock();
                    if (!alive)
                        return;
                    if (auto* failure = std::get_if<HttpFailure>(&result)) {
                        done(Result<std::string>(Error(std::move(*failure))));
                        return;
                    }
                    auto& answer = std::get<HttpResponse>(result);
                    if (answer.status >= 200 && answer.status <= 299)
                        done(Result<std::string>(std::move(answer.body)));
                    else
                        done(Result<std::string>(Error(failureOf(answer.status, answer.body))));
                });
        });
    return Task(std::move(call));
}

} // namespace pelloro
