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

// Hands `done` the body of a 2xx answer, else the failure.
void give(HttpResult result, const std::function<void(API::Result<std::string>)>& done) {
    using Result = API::Result<std::string>;
    if (auto* failure = std::get_if<HttpFailure>(&result)) {
        done(Result(API::Error(std::move(*failure))));
        return;
    }
    auto& answer = std::get<HttpResponse>(result);
    if (answer.status >= 200 && answer.status <= 299)
        done(Result(std::move(answer.body)));
    else
        done(Result(API::Error(API::failureOf(answer.status, answer.body))));
}

} // namespace

// A request under way, owned by its task alone. The stages that wait on others (the next turn, the
// cookie store) hold it weakly; the answer needs no such hold, since `http` cancels it when the call
// goes.
struct API::Task::Call {
    HttpTask http;

    WeakPtrFactory<Call> weak{this}; // last
};

API::Task::Task() = default;
API::Task::Task(std::unique_ptr<Call> call) : call_(std::move(call)) {}
API::Task::Task(Task&&) noexcept = default;
API::Task& API::Task::operator=(Task&&) noexcept = default;
API::Task::~Task() = default;

void API::Task::cancel() {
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
                return {"HttpFailure." + std::string(rawValue(e.kind)), 0, describe(error), std::nullopt};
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
    : http_(http), session_(session), queue_(queue), base_(config.base()), options_(options) {}

API::Task API::raw(std::string method, Path path, std::optional<Body> body,
                   std::function<void(Result<std::string>)> done) {
    auto call = std::make_unique<Task::Call>();
    const auto weakCall = call->weak.get();

    auto refuse = [&](std::string why) {
        queue_.post(weakly(weakCall, [done = std::move(done), why = std::move(why)](Task::Call&) {
            done(Result<std::string>(Error(Refused{why})));
        }));
        return Task(std::move(call));
    };

    if (path.problem())
        return refuse(*path.problem());

    HttpRequest request;
    request.method = std::move(method);
    // The base never ends with "/" and a path always starts with one: exactly one between them.
    request.url = base_ + path.text();
    request.timeout = options_.timeout;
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
    request.headers.emplace_back("Origin", base_);

    // Waiting for cookies, the request goes nowhere once the API or the task is gone.
    session_.authorize(std::move(request),
                       weakly(weak_.get(), [weakCall, done = std::move(done)](API& api, HttpRequest ready) {
                           if (Task::Call* live = weakCall.get())
                               live->http = api.http_.send(std::move(ready), [done](HttpResult result) {
                                   give(std::move(result), done);
                               });
                       }));
    return Task(std::move(call));
}

} // namespace pelloro
