// Where the inbox stands between the floating panel and its own full-screen window.
//
// The full-screen controller owns the one flow and moves it from the full-screen window's
// notifications and from the user's requests; the panel controller and the app's reopen (a second
// start handing over to the running copy) read its mode to decide what a request to show the inbox
// does. It is a plain value: no timers, no windows, and it
// never interprets the source texts it carries, which only go into logs and reports.
//
//   FullScreenFlow flow;
//   if (flow.enter("menu")) { /* hand the content to a new full-screen window */ }
//   auto source = flow.didEnter();          // "menu"
//   flow.leave("esc", /*showPanel=*/true);
//   auto [from, showPanel] = flow.didLeave(); // ("esc", true)
//
// Threading: used on the main thread only, like its owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

struct FullScreenFlow {
    enum class Mode {
        floating,   // the inbox is in the floating panel (or hidden)
        entering,   // the full-screen window was asked to enter full screen and has not yet
        fullScreen, // the full-screen window is in full screen
        leaving,    // the full-screen window is leaving full screen
    };

    // What a request to show the inbox does in the current mode. A `wait` is dropped, not queued:
    // the transition under way decides what is on screen when it ends.
    enum class Summon { panel, fullScreenSpace, wait };

    // The answer to a failed entry: which request it was, which attempt failed, and whether the
    // controller should try once more.
    struct Refusal {
        std::string source;
        std::int64_t attempt = 0;
        bool retry = false;

        bool operator==(const Refusal&) const = default;
    };

    struct Left {
        std::string source;
        bool showPanel = true;

        bool operator==(const Left&) const = default;
    };

    // One request gives at most this many tries before the flow falls back to floating.
    static constexpr std::int64_t attempts = 2;

    Mode mode = Mode::floating;
    std::optional<std::string> source;
    bool panelAfter = true;
    std::int64_t attempt = 0;

    bool operator==(const FullScreenFlow&) const = default;

    // "floating", "entering", "fullScreen", "leaving".
    static std::string_view rawValue(Mode mode);
    // Exactly one of the four texts (case-sensitive, no trimming), else none.
    static std::optional<Mode> modeFrom(std::string_view rawValue);

    // The application runs with the regular activation policy whenever full screen is in play.
    bool regularApp() const { return mode != Mode::floating; }
    Summon summon() const;

    // Accepted only from floating; starts attempt 1.
    bool enter(std::string source);
    // From any mode; answers the source of the request that got us here.
    std::string didEnter();
    Refusal failedToEnter(bool retry);
    // Accepted only from full screen.
    bool leave(std::string source, bool showPanel);
    // The system started leaving on its own; a leave already under way keeps its source.
    void willLeave(std::string source);
    // Answers who asked to leave and whether the panel should come back.
    Left didLeave();
    std::string failedToLeave();

    // Names the source of a full-screen command: a key press wins over a menu item.
    static std::string toggleSource(bool keyPress, bool menuItem);

private:
    std::string previousSource() const { return source.value_or("unknown"); }
};

} // namespace pelloro
