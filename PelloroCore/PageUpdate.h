// When to reload the panel's page for a new version of the service's web application.
//
// The panel keeps the web application loaded for as long as the app runs, while the service
// publishes new versions of it. The page-version updater asks the service now and then which version
// is live, asks the open page which version it runs, where it is and whether the user is busy, and
// reloads only at a quiet moment. These are the rules it follows; they keep no state (the updater
// keeps the time of its last ask and the version it waits for).
//
//   if (PageUpdate::shouldAsk(moment, lastAsked, queue.now())) ...
//   auto live = PageUpdate::liveVersion(body);
//   auto page = PageUpdate::PageState::fromScriptResult(resultJson);
//   if (page && PageUpdate::decide(*page, live) == PageUpdate::Decision::reload()) reload();
//
// Both the service's answer and the page's state are untrusted input: anything malformed reads as
// "no version" or "no state", never as a reason to reload. Pure functions; any thread.
#pragma once

#include "PelloroCore/InternetDate.h"

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro::PageUpdate {

// What prompted a check. The raw value is what reports and log lines carry.
enum class Moment { hidden, wake, online, hourly };

std::string_view rawValue(Moment moment);
std::optional<Moment> momentFromRawValue(std::string_view raw);

// The least time since the last ask before a check on hiding the panel.
inline constexpr std::chrono::seconds hiddenGap{600};
// The least time since the last ask before a check on waking or coming back online.
inline constexpr std::chrono::seconds wakeGap{60};
// The period of the updater's hourly timer.
inline constexpr std::chrono::seconds hourly{3600};
// How long the updater waits, after a reload for a new version, before it looks again.
inline constexpr std::chrono::seconds tryAgainAfter{8};
// The most reloads the updater makes for one new version.
inline constexpr int maxTries = 2;

// What the page says about itself.
struct PageState {
    std::optional<std::string> version; // the web application version the page runs
    std::string path;                   // the path of the page's address, e.g. "/inbox"
    bool busy = false;                  // the user is writing something a reload would lose

    friend bool operator==(const PageState&, const PageState&) = default;

    // Reads the page-state script's result: "version" that is not text gives no version; "path"
    // missing or not text gives ""; "busy" missing or not a boolean counts as busy (a reload must not
    // lose a draft because the page answered oddly). A result that is not an object gives none.
    static std::optional<PageState> fromScriptResult(const nlohmann::json& result);
    // The same from the result serialised as JSON; text that is not JSON gives none.
    static std::optional<PageState> fromScriptResult(std::string_view json);
};

class Decision {
public:
    enum class Kind { wait, current, reload, unknown };

    static Decision wait(std::string reason) { return Decision(Kind::wait, std::move(reason)); }
    static Decision current() { return Decision(Kind::current); }
    static Decision reload() { return Decision(Kind::reload); }
    static Decision unknown() { return Decision(Kind::unknown); }

    Kind kind() const { return kind_; }
    // Why a `wait`; empty for the other kinds.
    const std::string& reason() const { return reason_; }

    friend bool operator==(const Decision&, const Decision&) = default;

private:
    explicit Decision(Kind kind, std::string reason = {}) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};

// Instants on one clock, as the time since its epoch (the main queue's monotonic `now()`, say).
using Instant = std::chrono::duration<double>;

// Whether to ask the service now: always without an earlier ask or on the hourly timer; on hiding
// the panel after `hiddenGap`; on waking or coming back online after `wakeGap`.
bool shouldAsk(Moment moment, std::optional<Instant> lastAsked, Instant now);
bool shouldAsk(Moment moment, std::optional<Date> lastAsked, Date now);

// The live version from the body of the service's version answer, {"version": "..."}: none when the
// body is not such an object or the version has 6 characters or fewer.
std::optional<std::string> liveVersion(std::string_view body);

// What to do once the page's state and the live version are known.
Decision decide(const PageState& page, const std::optional<std::string>& live);

// Two version texts name the same version when one begins with the other (a short hash and the full).
bool same(std::string_view a, std::string_view b);

} // namespace pelloro::PageUpdate
