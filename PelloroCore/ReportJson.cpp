/*
 * Turns report records into JSON values and back, and JSON values into text and back. Writing goes
 * through the toJson overloads, which nest: a queue or a batch body writes its events, and an
 * event writes its property values and its error. Reading mirrors this with the read helpers, each
 * taking a value and its path from the root, so a fault deep inside names its place. A failed key
 * or type check ends in fail, which throws Error. Both directions spell the key names as plain
 * literals, so a key changed on one side must change on the other.
 */
#include "PelloroCore/ReportJson.h"

#include "PelloroCore/JsonInteger.h"
#include "PelloroCore/JsonText.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace pelloro::ReportJson {
namespace {

using nlohmann::json;

// Must stay noreturn: the readers use a value right after a failed check and rely on never getting
// there. An empty path means the root value and gives the bare text with no leading colon.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw Error(where.empty() ? what : where + ": " + what);
}

// Extends a path by one key: "events[3]" and "at" give "events[3].at"; at the root the key stands
// alone.
std::string joined(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// The result refers into object and lives only as long as it does. Callers run expectObject first,
// since find on another kind of value returns end and the fault would wrongly read as a missing
// key.
const json& member(const json& object, std::string_view key, const std::string& where) {
    auto found = object.find(key);
    if (found == object.end())
        fail(joined(where, key), "missing");
    return *found;
}

// Absent and null both mean none, as optional fields are written by leaving the key out.
const json* optionalMember(const json& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

void expectObject(const json& value, const std::string& where) {
    if (!value.is_object())
        fail(where, "not an object");
}

std::string readString(const json& value, const std::string& where) {
    // Tested before get, because get throws the library's own type_error on a mismatch and callers
    // expect Error.
    if (!value.is_string())
        fail(where, "not a string");
    return value.get<std::string>();
}

std::int64_t readInteger(const json& value, const std::string& where) {
    auto integer = JsonInteger::read(value);
    if (!integer.value)
        fail(where, std::string(integer.fault));
    return *integer.value;
}

Date readDate(const json& value, const std::string& where) {
    // A value that is no string already fails in readString, so the message below is only for text
    // in the wrong form.
    auto date = InternetDate::parseWholeSeconds(readString(value, where));
    if (!date)
        fail(where, "not a whole-second UTC date");
    return *date;
}

} // namespace

json toJson(const ReportValue& value) {
    // The lambda's return type is spelled out because its branches return both text and the
    // payload itself, which must all become json.
    return std::visit(
        [](const auto& payload) -> json {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, double>) {
                // JSON has no form for these; null would make the whole queue unreadable.
                if (std::isnan(payload))
                    return "NaN";
                if (std::isinf(payload))
                    return payload > 0 ? "Infinity" : "-Infinity";
            }
            return payload;
        },
        value.payload());
}

json toJson(const ReportError& error) {
    json out = {{"domain", error.domain}, {"code", error.code}, {"message", error.message}};
    // The key is left out when there is no underlying text, which optionalMember reads back as
    // none.
    if (error.underlying)
        out["underlying"] = *error.underlying;
    return out;
}

json toJson(const ReportEvent& event) {
    // Starts as an object so that an event without properties writes {}; a default json is null,
    // which readEvent refuses.
    json props = json::object();
    for (const auto& [key, value] : event.props)
        props[key] = toJson(value);
    json out = {{"level", ReportEvent::rawValue(event.level)},
                {"name", event.name},
                {"at", InternetDate::format(event.at)},
                {"props", std::move(props)}};
    if (event.error)
        out["error"] = toJson(*event.error);
    return out;
}

namespace {
json eventsJson(const std::vector<ReportEvent>& events) {
    // An explicit array for the same reason: an empty queue must write [], as readEvents refuses
    // null.
    json out = json::array();
    for (const auto& event : events)
        out.push_back(toJson(event));
    return out;
}
} // namespace

json toJson(const ReportQueue& queue) {
    return {{"events", eventsJson(queue.events)}, {"dropped", queue.dropped}};
}

json toJson(const AppFacts& app) {
    return {{"version", app.version}, {"build", app.build}, {"os", app.os}};
}

json toJson(const ReportBody& body) {
    return {{"app", toJson(body.app)},
            {"install", body.install},
            {"dropped", body.dropped},
            {"events", eventsJson(body.events)}};
}

namespace {

ReportValue readValue(const json& value, const std::string& where) {
    if (value.is_boolean())
        return value.get<bool>();
    // Integers and fractions alike become a double, so 3 reads as 3.0.
    if (value.is_number())
        return value.get<double>();
    // Like the string attempt that comes last, the failure names the string.
    return readString(value, where);
}

ReportError readError(const json& value, const std::string& where) {
    expectObject(value, where);
    ReportError error;
    error.domain = readString(member(value, "domain", where), joined(where, "domain"));
    error.code = readInteger(member(value, "code", where), joined(where, "code"));
    error.message = readString(member(value, "message", where), joined(where, "message"));
    if (auto underlying = optionalMember(value, "underlying"))
        error.underlying = readString(*underlying, joined(where, "underlying"));
    return error;
}

ReportEvent readEvent(const json& value, const std::string& where) {
    expectObject(value, where);
    ReportEvent event;
    // The text is kept in a variable because the failure below quotes the unknown level.
    auto levelText = readString(member(value, "level", where), joined(where, "level"));
    auto level = ReportEvent::levelFrom(levelText);
    if (!level)
        fail(joined(where, "level"), "unknown level \"" + levelText + "\"");
    event.level = *level;
    event.name = readString(member(value, "name", where), joined(where, "name"));
    event.at = readDate(member(value, "at", where), joined(where, "at"));
    // Property paths build on this one, so a bad value in the fourth event reads as
    // "events[3].props.size: not a string" for a key named size.
    auto propsWhere = joined(where, "props");
    const json& props = member(value, "props", where);
    expectObject(props, propsWhere);
    for (const auto& [key, propValue] : props.items())
        event.props.emplace(key, readValue(propValue, joined(propsWhere, key)));
    if (auto error = optionalMember(value, "error"))
        event.error = readError(*error, joined(where, "error"));
    return event;
}

std::vector<ReportEvent> readEvents(const json& value, const std::string& where) {
    if (!value.is_array())
        fail(where, "not an array");
    std::vector<ReportEvent> events;
    events.reserve(value.size());
    // Indexes in paths count from 0. The first bad event throws, so a list is read whole or not at
    // all.
    for (std::size_t i = 0; i < value.size(); ++i)
        events.push_back(readEvent(value[i], where + "[" + std::to_string(i) + "]"));
    return events;
}

AppFacts readApp(const json& value, const std::string& where) {
    expectObject(value, where);
    // The order must follow the fields of AppFacts: all three are strings, so a swap would still
    // compile and mix them up.
    return {readString(member(value, "version", where), joined(where, "version")),
            readString(member(value, "build", where), joined(where, "build")),
            readString(member(value, "os", where), joined(where, "os"))};
}

} // namespace

template <> ReportValue fromJson<ReportValue>(const json& value) {
    return readValue(value, "");
}

template <> ReportError fromJson<ReportError>(const json& value) {
    return readError(value, "");
}

template <> ReportEvent fromJson<ReportEvent>(const json& value) {
    return readEvent(value, "");
}

template <> ReportQueue fromJson<ReportQueue>(const json& value) {
    expectObject(value, "");
    ReportQueue queue;
    // A list longer than the queue's capacity is kept whole here; the next add trims it. The new
    // queue has no batch in flight, as that bookkeeping is not stored.
    queue.events = readEvents(member(value, "events", ""), "events");
    queue.dropped = readInteger(member(value, "dropped", ""), "dropped");
    return queue;
}

template <> AppFacts fromJson<AppFacts>(const json& value) {
    return readApp(value, "");
}

template <> ReportBody fromJson<ReportBody>(const json& value) {
    expectObject(value, "");
    ReportBody body;
    body.app = readApp(member(value, "app", ""), "app");
    body.install = readString(member(value, "install", ""), "install");
    body.dropped = readInteger(member(value, "dropped", ""), "dropped");
    body.events = readEvents(member(value, "events", ""), "events");
    return body;
}

std::string dump(const json& value) {
    // The -1 asks for compact text and false keeps non-ASCII characters as UTF-8. Without the
    // replace handler, dump would throw on bytes that are not UTF-8.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json parse(std::string_view text) {
    // The parser's exception is turned into Error here, so callers of decode need to catch one
    // type for bad text and for bad records.
    try {
        return JsonText::parse(text);
    } catch (const JsonText::Error& error) {
        throw Error(std::string("not JSON: ") + error.what());
    }
}

} // namespace pelloro::ReportJson
