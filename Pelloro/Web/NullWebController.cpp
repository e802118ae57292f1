/*
 * Keeps just enough state to answer the getters: the last address given to `load` comes back from
 * `pageURL()`, and the last zoom from `zoom()`.
 */
#include "Pelloro/Web/NullWebController.h"

#include "Platform/Log.h"

namespace pelloro {

void NullWebController::load(const std::string& address) {
    lastAsked_ = address;
    Log::web.debug("load " + address + ": no web view yet");
}

void NullWebController::reload() {
    Log::web.debug("reload: no web view yet");
}

// The answer runs before `tell` returns, so the caller must be ready for its callback inside the
// call. The news is dropped, and an empty `answer` would throw.
void NullWebController::tell(std::vector<PageNews>, std::function<void(PageNews::Opened)> answer) {
    answer(PageNews::Opened::notHere);
}

void NullWebController::open(const std::string& address) {
    Log::web.debug("open " + address + ": no web view yet");
}

void NullWebController::openPath(const std::string& path) {
    Log::web.debug("open path " + path + ": no web view yet");
}

void NullWebController::setZoom(double zoom) {
    zoom_ = zoom;
    Log::web.debug("page zoom " + std::to_string(zoom) + ": no web view yet");
}

void NullWebController::editingCommand(const std::string& command) {
    Log::web.debug("editing command " + command + ": no web view yet");
}

void NullGoogleSignIn::start(std::optional<std::string>) {
    Log::web.debug("Google sign-in asked: no sign-in yet");
}

} // namespace pelloro
