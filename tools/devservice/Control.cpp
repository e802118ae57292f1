/*
 * Gives a test its handles on the running service: it queues faults, lists recorded requests,
 * changes the service's state and resets it. The routes keep references to the router, the fault
 * script and the state, so all three must outlive them. Nothing is sent on from here: a fault
 * waits in the script until `take` matches it, and a new session or page version is read from the
 * state when the inbox pages are next asked for.
 */
#include "Control.h"

namespace pelloro::devservice {

namespace {

Answer ok() {
    return Answer::json({{"ok", true}});
}

// A syntax error gives a discarded value instead of an exception, and that becomes none; an empty
// body ends the same way. Lists and plain values pass, so the caller checks the type it needs.
std::optional<nlohmann::json> parsed(const Request& request) {
    auto json = nlohmann::json::parse(request.body, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

Answer addFaults(FaultScript& faults, const Request& request) {
    auto json = parsed(request);
    if (!json)
        return Answer::error(400, "bad_request", "The body is not JSON.");
    // A single fault becomes a list of one, so both forms take the same way. An empty list is
    // accepted and adds nothing.
    const auto list = json->is_array() ? *json : nlohmann::json::array({*json});
    std::vector<Fault> read;
    for (const auto& entry : list) {
        auto [fault, problem] = faultFromJson(entry);
        if (!fault)
            return Answer::error(400, "bad_request", problem);
        read.push_back(std::move(*fault));
    }
    // All or nothing: a list with one bad entry scripts none of them.
    for (auto& fault : read)
        faults.add(std::move(fault));
    return ok();
}

} // namespace

void installControl(Router& router, FaultScript& faults, ServiceState& state) {
    router.add("POST", "/_control/next",
               [&faults](const Request& request) { return addFaults(faults, request); });
    router.add("GET", "/_control/requests", [&router](const Request& request) {
        // The whole decoded path must match, not a prefix. "?path" without a value is a filter for
        // the empty path, not the same as leaving it out.
        const auto only = request.queryValue("path");
        auto list = nlohmann::json::array();
        for (const auto& recorded : router.requests())
            if (!only || recorded.path == *only)
                list.push_back(recorded.toJson());
        return Answer::json(list);
    });
    router.add("GET", "/_control/reports", [&state](const Request&) { return Answer::json(state.reports); });
    router.add("GET", "/_control/state", [&state](const Request&) { return Answer::json(state.toJson()); });
    router.add("POST", "/_control/notices", [&state](const Request& request) {
        auto json = parsed(request);
        if (!json || !(json->is_object() || json->is_array()))
            return Answer::error(400, "bad_request", "A notice is a JSON object (or a list of them).");
        // Looping over an object would visit its member values, so an object is appended whole and
        // only a list is taken apart.
        if (json->is_object())
            state.notices.push_back(*json);
        else
            for (const auto& notice : *json)
                state.notices.push_back(notice);
        return ok();
    });
    router.add("POST", "/_control/version", [&state](const Request& request) {
        auto json = request.jsonObject();
        if (!json || !json->contains("version") || !(*json)["version"].is_string())
            return Answer::error(400, "bad_request", "{\"version\": text} expected.");
        state.pageVersion = (*json)["version"].get<std::string>();
        return ok();
    });
    router.add("POST", "/_control/session", [&state](const Request& request) {
        auto json = request.jsonObject();
        if (!json || !json->contains("value") || !(*json)["value"].is_string())
            return Answer::error(400, "bad_request", "{\"value\": text} expected.");
        state.session = (*json)["value"].get<std::string>();
        return ok();
    });
    router.add("POST", "/_control/reset", [&router, &faults, &state](const Request&) {
        router.forget();
        faults.clear();
        // What is not carried over here returns to its initial value, so a field added to the
        // state is cleared by a reset unless it is copied below. Assigning into `state` keeps the
        // object in place, and the references the routes hold stay good.
        ServiceState fresh;
        fresh.session = state.session;
        fresh.liveOrigin = state.liveOrigin;
        fresh.pageVersion = state.pageVersion;
        state = std::move(fresh);
        return ok();
    });
}

} // namespace pelloro::devservice
