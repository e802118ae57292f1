/*
 * Checks descriptions of faults and hands the faults out, use by use, to the requests they match.
 * `faultFromJson` tests types and ranges, so the script itself can take its entries as valid.
 * `add` queues a fault under its path; `take` picks the oldest one that fits the method, counts
 * the use and drops the fault after its last. A path whose list runs empty leaves the map.
 */
#include "FaultScript.h"

#include <algorithm>

namespace pelloro::devservice {

namespace {

// Ten minutes: 10 * 60 * 1000 = 600000. The error text for "delayMs" spells the number out, so the
// two must change together.
constexpr std::int64_t maxDelayMs = 10 * 60 * 1000;

} // namespace

// Gives either a fault and an empty text, or no fault and the first problem met. Only "path" is
// required; an absent key leaves the field's default, and unknown keys are passed over. A null
// counts as present: it fails the type checks, but as a "body" it becomes the text "null".
std::pair<std::optional<Fault>, std::string> faultFromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return {std::nullopt, "a fault is a JSON object"};
    Fault fault;
    const auto path = json.find("path");
    if (path == json.end() || !path->is_string() || !path->get<std::string>().starts_with("/"))
        return {std::nullopt, "\"path\" must be text starting with /"};
    fault.path = path->get<std::string>();
    if (auto method = json.find("method"); method != json.end()) {
        if (!method->is_string())
            return {std::nullopt, "\"method\" must be text"};
        fault.method = method->get<std::string>();
    }
    if (auto status = json.find("status"); status != json.end()) {
        // The range is tested on 64 bits before narrowing to int; 4294967496 is refused here,
        // where a cut to 32 bits would make it 200.
        if (!status->is_number_integer() || status->get<std::int64_t>() < 100 ||
            status->get<std::int64_t>() > 599)
            return {std::nullopt, "\"status\" must be an integer from 100 to 599"};
        fault.status = status->get<int>();
    }
    if (auto body = json.find("body"); body != json.end()) {
        // A JSON value other than text is sent as its JSON form, which saves the test an escape.
        fault.body = body->is_string() ? body->get<std::string>() : body->dump();
    }
    if (auto headers = json.find("headers"); headers != json.end()) {
        if (!headers->is_object())
            return {std::nullopt, "\"headers\" must be an object of texts"};
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string())
                return {std::nullopt, "\"headers\" must be an object of texts"};
            fault.headers.emplace_back(name, value.get<std::string>());
        }
    }
    if (auto delay = json.find("delayMs"); delay != json.end()) {
        if (!delay->is_number_integer() || delay->get<std::int64_t>() < 0 ||
            delay->get<std::int64_t>() > maxDelayMs)
            return {std::nullopt, "\"delayMs\" must be an integer from 0 to 600000"};
        fault.delayMs = delay->get<std::int64_t>();
    }
    if (auto drop = json.find("drop"); drop != json.end()) {
        if (!drop->is_boolean())
            return {std::nullopt, "\"drop\" must be true or false"};
        fault.drop = drop->get<bool>();
    }
    if (auto after = json.find("dropAfterBytes"); after != json.end()) {
        // Zero is allowed and is not the same as absent: once set, even to 0, it makes
        // `answersItself` true.
        if (!after->is_number_integer() || after->get<std::int64_t>() < 0)
            return {std::nullopt, "\"dropAfterBytes\" must be a whole number"};
        fault.dropAfterBytes = after->get<std::int64_t>();
    }
    if (auto malformed = json.find("malformed"); malformed != json.end()) {
        if (!malformed->is_boolean())
            return {std::nullopt, "\"malformed\" must be true or false"};
        fault.malformed = malformed->get<bool>();
    }
    if (auto times = json.find("times"); times != json.end()) {
        // The least is 1 because `take` hands a fault out before it counts down, so a 0 would
        // still be used once.
        if (!times->is_number_integer() || times->get<std::int64_t>() < 1 ||
            times->get<std::int64_t>() > 1000000)
            return {std::nullopt, "\"times\" must be a positive integer"};
        fault.times = times->get<int>();
    }
    return {std::move(fault), {}};
}

void FaultScript::add(Fault fault) {
    auto path = fault.path;
    faults_[path].push_back(std::move(fault));
}

std::optional<Fault> FaultScript::take(const std::string& method, const std::string& path) {
    auto found = faults_.find(path);
    if (found == faults_.end())
        return std::nullopt;
    auto& list = found->second;
    // A fault for another method is stepped over and keeps its place. With a POST fault queued
    // before one for any method, a GET takes the second and the first still waits.
    auto fault =
        std::ranges::find_if(list, [&](const Fault& f) { return f.method.empty() || f.method == method; });
    if (fault == list.end())
        return std::nullopt;
    // Copied first, because the erase below destroys the entry. The copy holds the count from
    // before this use: with "times" 2, the first request gets a fault saying 2, the second one
    // saying 1, and then it is gone.
    Fault used = *fault;
    if (--fault->times <= 0)
        list.erase(fault);
    // `list` lives inside the map's entry, so it must not be touched after this erase.
    if (list.empty())
        faults_.erase(found);
    return used;
}

std::size_t FaultScript::pending() const {
    std::size_t count = 0;
    // Counts faults, not the uses left: one with "times" 5 adds 1.
    for (const auto& [path, list] : faults_)
        count += list.size();
    return count;
}

} // namespace pelloro::devservice
