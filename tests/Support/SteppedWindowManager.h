// A reparenting window manager of the test's own that does its work only when the test says, one event
// at a time: what a busy window manager does late, in the order it does it. It follows ICCCM as real
// ones do: a window asked to be mapped is taken into a frame, marked Normal in WM_STATE, mapped and
// given the focus; a window unmapped (or withdrawn with the synthetic UnmapNotify) is let go back onto
// the root window, unmapped, and its mark taken off; a request to map a window it already holds is
// ignored. It names itself on the root window (EWMH), so GDK sees a window manager.
//
//   auto manager = SteppedWindowManager::start(*server, why);   // before GDK opens the display
//   gtk_widget_show(window);
//   manager->handleAll();
//
// Main thread only; the X connection is its own.
#pragma once

#include "Platform/Linux/Ownership.h"
#include "Support/PrivateXServer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

union _XEvent;

namespace pelloro {

class SteppedWindowManager {
public:
    // Takes the screen of `server`; none, with the reason in `why`, when another
    // window manager has it or the server cannot be reached.
    static std::unique_ptr<SteppedWindowManager> start(const PrivateXServer& server, std::string& why);
    ~SteppedWindowManager();
    SteppedWindowManager(const SteppedWindowManager&) = delete;
    SteppedWindowManager& operator=(const SteppedWindowManager&) = delete;

    // Handles the events that have reached it up to and including the next that makes it take a
    // window or let one go; false when none does.
    bool handleNextChange();
    // Handles every event that has reached it; how many.
    int handleAll();

private:
    explicit SteppedWindowManager(XDisplayPtr display);
    // Handles the oldest event that has reached it: whether it took or let go a window; none when no
    // event has reached it.
    std::optional<bool> handleNext();
    bool handle(const _XEvent& event);
    void take(unsigned long window);
    void letGo(unsigned long window);

    XDisplayPtr display_;
    unsigned long check_ = 0;
    // The windows it holds, and their frames.
    std::map<unsigned long, unsigned long> frames_;
};

} // namespace pelloro
