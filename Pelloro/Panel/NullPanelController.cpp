/*
 * Answers each panel and full-screen request with one debug line in the panel log, naming the
 * source or reason where one is given. No state is kept, so the calls may come in any order.
 */
#include "Pelloro/Panel/NullPanelController.h"

#include "Platform/Log.h"

namespace pelloro {

void NullPanelController::toggle(const std::string& source, Seconds) {
    Log::panel.debug("panel toggle from " + source + ": no panel yet");
}

// The instant and the frame are left unnamed: neither is used or logged.
void NullPanelController::show(const std::string& source, Seconds, std::optional<Rect>) {
    Log::panel.debug("panel show from " + source + ": no panel yet");
}

void NullPanelController::hide(const std::string& reason) {
    Log::panel.debug("panel hide for " + reason + ": no panel yet");
}

void NullPanelController::putBack() {
    Log::panel.debug("panel put back: no panel yet");
}

void NullFullScreenController::enter(const std::string& source) {
    Log::panel.debug("full screen from " + source + ": no full-screen window yet");
}

void NullFullScreenController::leave(const std::string& source, bool) {
    Log::panel.debug("leave full screen from " + source + ": no full-screen window yet");
}

} // namespace pelloro
