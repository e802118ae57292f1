/*
 * Answers each request with one debug log line and nothing more: no window opens, and the
 * callbacks passed in are dropped without being called.
 */
#include "Pelloro/Windows/NullWindows.h"

#include "Platform/Log.h"

namespace pelloro {

void NullWindows::openSettings() {
    Log::app.debug("Settings asked: no windows yet");
}

void NullWindows::openAbout() {
    Log::app.debug("About asked: no windows yet");
}

void NullWindows::openFirstRun(std::function<void()>) {
    Log::app.debug("Welcome asked: no windows yet");
}

void NullWindows::openMoveToApplications(std::function<void()>) {
    Log::app.debug("Move to Applications asked: no windows yet");
}

} // namespace pelloro
