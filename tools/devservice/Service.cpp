/*
 * Answers the app's calls out of one ServiceState held by reference, so what one call changes the
 * next one sees. `install` ties each path to a handler, and the paths that need a session pass
 * through a check first, so those handlers run only for a signed-in request. Some calls build on
 * earlier ones: a device must be registered before it can get a ticket or ask for missed notices,
 * and a draft must be started before it is filled or sent. Handlers check their input before they
 * change any state, so a refused request leaves nothing behind.
 */
#include "Service.h"

#include "PelloroCore/InternetDate.h"
#include "Router.h"

#include <chrono>

namespace pelloro::devservice {

namespace {

Answer signInFirst() {
    return Answer::error(401, "unauthorized", "Sign in to Pelloro first.");
}

Answer badRequest(std::string message) {
    return Answer::error(400, "bad_request", std::move(message));
}

// False for a missing key, a value of another type and an empty string alike. Callers rely on it
// before `get<std::string>()`, which throws on any other type.
bool isText(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() && !found->get<std::string>().empty();
}

// The cast is explicit because a clock with ticks finer than a microsecond does not convert to a
// coarser time by itself.
Date now() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

} // namespace

// Max-Age is 30 days in seconds: 30 × 86,400 = 2,592,000. The name has to keep the ending that
// `signedIn` looks for, and Path=/ makes the cookie go out with every path of the host.
std::string sessionCookie(const std::string& session) {
    return "pelloro_session_token=" + session + "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax";
}

// A snapshot by value. The live origin and the three id counters are left out.
nlohmann::json ServiceState::toJson() const {
    auto devices = nlohmann::json::object();
    for (const auto& [install, id] : deviceByInstall)
        devices[install] = id;
    auto draftList = nlohmann::json::object();
    for (const auto& [id, html] : drafts)
        draftList[id] = html;
    return {{"session", session}, {"pageVersion", pageVersion}, {"devices", devices},
            {"notices", notices}, {"drafts", draftList},        {"sent", sent},
            {"reports", reports}, {"actions", actions},         {"tests", tests},
            {"unread", unread}};
}

// The handlers keep `this`, so the service must live as long as the router can still call them.
void Service::install(Router& router) {
    // The session is checked at each request, not when the route is added. A request without it
    // gets 401 even when its body or its ids are wrong too.
    auto signedInOnly = [this](Answer (Service::*handler)(const Request&)) {
        return [this, handler](const Request& request) {
            return signedIn(request) ? (this->*handler)(request) : signInFirst();
        };
    };
    auto open = [this](Answer (Service::*handler)(const Request&)) {
        return [this, handler](const Request& request) { return (this->*handler)(request); };
    };
    router.add("POST", "/api/mac/report", open(&Service::report));
    router.add("GET", "/api/version", open(&Service::version));
    router.add("POST", "/api/me/mac-device", signedInOnly(&Service::registerDevice));
    // The name in braces is the key the handler later reads with `params.at`, which throws when
    // the key is absent, so pattern and handler must change together.
    router.add("GET", "/api/me/mac-device/{device}/live", signedInOnly(&Service::ticket));
    router.add("GET", "/api/me/mac-device/{device}/missed", signedInOnly(&Service::missed));
    router.add("POST", "/api/businesses/{business}/threads/{thread}/notification-action",
               signedInOnly(&Service::act));
    router.add("POST", "/api/businesses/{business}/drafts", signedInOnly(&Service::startDraft));
    router.add("PATCH", "/api/businesses/{business}/drafts/{draft}", signedInOnly(&Service::fillDraft));
    router.add("POST", "/api/businesses/{business}/drafts/{draft}/send", signedInOnly(&Service::sendDraft));
    router.add("POST", "/api/me/push-devices/test", signedInOnly(&Service::testNotification));
    router.add("GET", "/dev/sign-in", open(&Service::signIn));
    router.add("GET", "/dev/sign-out", open(&Service::signOut));
}

// Only the end of the name counts, so a prefixed name such as "__Secure-pelloro_session_token"
// works as well. One matching cookie is enough: a stale one beside it does not sign the request
// out.
bool Service::signedIn(const Request& request) const {
    for (const auto& [name, value] : request.cookies())
        if (name.ends_with("session_token") && value == state_.session)
            return true;
    return false;
}

Answer Service::report(const Request& request) {
    // Checked before the body is parsed. A batch of exactly 1,048,576 bytes still passes; one byte
    // more is refused.
    if (request.body.size() > maxReportBytes)
        return Answer::error(413, "too_large", "The batch is too large.");
    auto batch = request.jsonObject();
    if (!batch || !batch->contains("events") || !(*batch)["events"].is_array())
        return badRequest("A report batch is an object with \"events\".");
    // One entry per batch, kept whole, not one per event.
    state_.reports.push_back(*batch);
    return Answer::json({{"ok", true}});
}

Answer Service::version(const Request&) {
    return Answer::json({{"version", state_.pageVersion}});
}

Answer Service::registerDevice(const Request& request) {
    auto body = request.jsonObject();
    if (!body || !isText(*body, "install"))
        return badRequest("\"install\" is required.");
    const auto install = (*body)["install"].get<std::string>();
    // Registering again is harmless: `try_emplace` adds an entry only for a new install. Installs
    // A, B, A get device-1, device-2, device-1, and the counter stands at 3.
    auto [entry, added] = state_.deviceByInstall.try_emplace(install);
    if (added)
        entry->second = "device-" + std::to_string(state_.nextDevice++);
    return Answer::json({{"device", {{"id", entry->second}}}});
}

Answer Service::ticket(const Request& request) {
    const auto& device = request.params.at("device");
    bool known = false;
    // The map is keyed by install, so the id has to be looked for among its values.
    for (const auto& [install, id] : state_.deviceByInstall)
        known = known || id == device;
    if (!known)
        return Answer::error(404, "not_found", "This device is not registered.");
    const auto expires = now() + std::chrono::hours(1);
    const auto host = state_.liveOrigin.substr(state_.liveOrigin.find("//") + 2);
    return Answer::json({{"live",
                          {{"url", state_.liveOrigin + "/event/realtime"},
                           {"host", host},
                           {"channel", "/mac/" + device},
                           {"token", "dev-token-" + std::to_string(state_.nextTicket++)},
                           {"expiresAt", InternetDate::format(expires)}}}});
}

Answer Service::missed(const Request& request) {
    const auto& device = request.params.at("device");
    bool known = false;
    for (const auto& [install, id] : state_.deviceByInstall)
        known = known || id == device;
    if (!known)
        return Answer::error(404, "not_found", "This device is not registered.");
    const auto sinceText = request.queryValue("since");
    // A missing date and an unreadable one both end up empty and get the same 400.
    const auto since = sinceText ? InternetDate::parse(*sinceText) : std::nullopt;
    if (!since)
        return badRequest("\"since\" must be an ISO 8601 date.");
    auto list = nlohmann::json::array();
    for (const auto& notice : state_.notices) {
        // A notice without a readable time is always missed; the test decides what it holds.
        std::optional<Date> at;
        if (auto found = notice.find("at"); found != notice.end() && found->is_string())
            at = InternetDate::parse(found->get<std::string>());
        // The bound is inclusive: a notice stamped exactly `since` is listed, so a client that
        // asks from its last notice's time gets that notice again.
        if (!at || *at >= *since)
            list.push_back(notice);
    }
    return Answer::json({{"notices", list}});
}

Answer Service::act(const Request& request) {
    auto body = request.jsonObject();
    if (!body || !isText(*body, "action") || !isText(*body, "messageId"))
        return badRequest("\"action\" and \"messageId\" are required.");
    const auto action = (*body)["action"].get<std::string>();
    if (action != "done" && action != "read" && action != "unsubscribe")
        return badRequest("Unknown action: " + action);
    // Done and read each take one off, down to zero and no further; unsubscribe leaves the count
    // alone. Messages are not told apart, so the same messageId sent twice counts twice.
    if (action != "unsubscribe" && state_.unread > 0)
        --state_.unread;
    auto record = *body;
    // Set after the copy, so the ids from the path replace any "business" or "thread" the body
    // brought.
    record["business"] = request.params.at("business");
    record["thread"] = request.params.at("thread");
    state_.actions.push_back(record);
    return Answer::json({{"unread", state_.unread}});
}

Answer Service::startDraft(const Request& request) {
    auto body = request.jsonObject();
    // `contains` comes first because `[]` on a JSON object that can be changed would add the
    // missing key.
    if (!body || !body->contains("mode") || (*body)["mode"] != "reply" || !isText(*body, "parentId"))
        return badRequest("A reply needs \"mode\": \"reply\" and \"parentId\".");
    const auto id = "draft-" + std::to_string(state_.nextDraft++);
    const auto html = "<div><br></div><blockquote>Earlier message " + (*body)["parentId"].get<std::string>() +
                      "</blockquote>";
    state_.drafts[id] = html;
    return Answer::json({{"draft", {{"id", id}, {"html", html}}}});
}

Answer Service::fillDraft(const Request& request) {
    auto found = state_.drafts.find(request.params.at("draft"));
    if (found == state_.drafts.end())
        return Answer::error(404, "not_found", "No such draft.");
    auto body = request.jsonObject();
    // Unlike `isText`, this lets an empty string through, so a draft can be emptied.
    if (!body || !body->contains("html") || !(*body)["html"].is_string())
        return badRequest("\"html\" is required.");
    found->second = (*body)["html"].get<std::string>();
    return Answer::json({{"draft", {{"id", found->first}, {"html", found->second}}}});
}

Answer Service::sendDraft(const Request& request) {
    auto found = state_.drafts.find(request.params.at("draft"));
    if (found == state_.drafts.end())
        return Answer::error(404, "not_found", "No such draft.");
    // Copied before the erase, which makes `found` invalid. With the draft gone, sending it a
    // second time answers 404.
    state_.sent.push_back(
        {{"id", found->first}, {"html", found->second}, {"business", request.params.at("business")}});
    state_.drafts.erase(found);
    return Answer::json({{"ok", true}});
}

Answer Service::testNotification(const Request& request) {
    auto body = request.jsonObject();
    if (!body)
        return badRequest("The body is a JSON object.");
    nlohmann::json notice{
        {"kind", "test"}, {"title", "Pelloro"}, {"body", "A test notification from the stand-in service."}};
    // Three cases: a non-empty text names the device, no key leaves the notice without one, and
    // anything else, an empty text included, is refused before the test is recorded or sent.
    if (isText(*body, "deviceId"))
        notice["device"] = (*body)["deviceId"];
    else if (body->contains("deviceId"))
        return badRequest("\"deviceId\" is text when present.");
    state_.tests.push_back(*body);
    live_(notice);
    return Answer::json({{"ok", true}});
}

Answer Service::signIn(const Request&) {
    // For trying the app by hand: the web view picks the session up as it would from the real sign-in.
    Answer answer = Answer::json({{"ok", true}});
    answer.headers.emplace_back("Set-Cookie", sessionCookie(state_.session));
    return answer;
}

Answer Service::signOut(const Request&) {
    Answer answer = Answer::json({{"ok", true}});
    // Max-Age=0 makes the client drop the cookie at once; name and path must equal those of
    // `sessionCookie`, or the old one stays. The session value itself is unchanged, so another
    // client that holds it remains signed in.
    answer.headers.emplace_back("Set-Cookie", "pelloro_session_token=; Path=/; Max-Age=0; HttpOnly");
    return answer;
}

} // namespace pelloro::devservice
