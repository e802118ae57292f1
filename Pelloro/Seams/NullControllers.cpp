/*
 * Fills each maker with one that ignores its arguments and builds a controller with no effect
 * beyond the log and a few remembered values. Callbacks differ by method: `tell` and the two
 * permission calls run theirs before returning, while the window methods drop theirs uncalled.
 * Code that waits on a callback therefore goes on in the first case and not in the second.
 */
#include "Pelloro/Seams/NullControllers.h"

#include "Platform/Log.h"

namespace pelloro::NullControllers {

namespace {

// One line per call, so a developer sees where an action ended up.
void note(LogChannel channel, const std::string& what) {
    channel.debug(what);
}

} // namespace

// No member is left empty, so a caller can replace single makers and still call all of them. Each
// call of a maker builds a new object, and none depends on another, so here their order does not
// matter.
ControllerMakers makers() {
    return {
        .googleSignIn = [] { return std::make_shared<NullGoogleSignIn>(); },
        .web = [](AppModel&) { return std::make_shared<NullWebController>(); },
        .panel = [](AppModel&, WebController&) { return std::make_shared<NullPanelController>(); },
        .fullScreen = [](AppModel&, WebController&,
                         PanelController&) { return std::make_shared<NullFullScreenController>(); },
        .windows = [](AppModel&) { return std::make_shared<NullWindows>(); },
        .notifier = [](AppModel&) { return std::make_shared<NullNotifier>(); },
        .updater = [](AppModel&, SelfUpdater::PageBusy) { return std::make_shared<NullSelfUpdater>(); },
        .device = [](AppModel&, Notifier&) { return std::make_shared<NullMacDevice>(); },
        .bridge = [](AppModel&, WebController&) { return std::make_shared<NullPageBridge>(); },
    };
}

void NullGoogleSignIn::start(std::optional<std::string>) {
    note(Log::web, "Google sign-in asked: no sign-in window yet");
}

void NullWebController::load(const std::string& address) {
    // Kept for `pageURL()`, which gives back the last address asked for, while `currentAddress()`
    // stays empty because no page is shown.
    lastAsked_ = address;
    note(Log::web, "load " + address + ": no web view yet");
}

void NullWebController::reload() {
    note(Log::web, "reload: no web view yet");
}

// The answer comes at once, inside the call, and nothing is logged. `answer` is called without a
// check, so it must hold a function.
void NullWebController::tell(std::vector<PageNews>, std::function<void(PageNews::Opened)> answer) {
    answer(PageNews::Opened::notHere);
}

// Leaves `lastAsked_` alone: `pageURL()` goes on giving the address from `load`.
void NullWebController::open(const std::string& address) {
    note(Log::web, "open " + address + ": no web view yet");
}

void NullWebController::openPath(const std::string& path) {
    note(Log::web, "open path " + path + ": no web view yet");
}

void NullWebController::setZoom(double zoom) {
    // Stored as given, with no limits applied, so `zoom()` reads back what was set. The log shows
    // six decimals: 1.25 appears as "1.250000".
    zoom_ = zoom;
    note(Log::web, "page zoom " + std::to_string(zoom) + ": no web view yet");
}

void NullWebController::editingCommand(const std::string& command) {
    note(Log::web, "editing command " + command + ": no web view yet");
}

void NullPanelController::toggle(const std::string& source, Seconds) {
    note(Log::panel, "panel toggle from " + source + ": no panel yet");
}

// The start time and the frame are ignored, so the log line tells only where the call came from.
void NullPanelController::show(const std::string& source, Seconds, std::optional<Rect>) {
    note(Log::panel, "panel show from " + source + ": no panel yet");
}

void NullPanelController::hide(const std::string& reason) {
    note(Log::panel, "panel hide for " + reason + ": no panel yet");
}

void NullPanelController::putBack() {
    note(Log::panel, "panel put back: no panel yet");
}

// `mode()` still says floating afterwards, so a caller must not take this call as proof that full
// screen is up.
void NullFullScreenController::enter(const std::string& source) {
    note(Log::panel, "full screen from " + source + ": no full-screen window yet");
}

void NullFullScreenController::leave(const std::string& source, bool) {
    note(Log::panel, "leave full screen from " + source + ": no full-screen window yet");
}

void NullWindows::openSettings() {
    note(Log::app, "Settings asked: no windows yet");
}

void NullWindows::openAbout() {
    note(Log::app, "About asked: no windows yet");
}

// The callback is dropped, so asking for the welcome window does not lead on to the panel.
void NullWindows::openFirstRun(std::function<void()>) {
    note(Log::app, "Welcome asked: no windows yet");
}

void NullWindows::openMoveToApplications(std::function<void()>) {
    note(Log::app, "Move to Applications asked: no windows yet");
}

void NullNotifier::requestPermission(std::function<void()> done) {
    // `done` runs before this returns and may be empty. It carries no result, so the caller learns
    // only that the asking is over.
    note(Log::app, "notification permission asked: no notifications yet");
    if (done)
        done();
}

void NullNotifier::refreshPermission(std::function<void()> done) {
    // Finishes like `requestPermission`, but leaves no line in the log.
    if (done)
        done();
}

void NullNotifier::sendTest(std::optional<std::string>) {
    note(Log::app, "test notification asked: no notifications yet");
}

// The cookie held by this class is neither read nor changed here.
void NullMacDevice::sessionMayHaveChanged() {
    note(Log::app, "session check asked: no device registration yet");
}

void NullSelfUpdater::check(AppUpdate::Reason reason) {
    note(Log::app, "update check (" + std::string(rawValue(reason)) + "): no self-update yet");
}

// Matches `hasStaged()`, which is always false: nothing is installed, and the reopen choice is
// ignored.
void NullSelfUpdater::install(const std::string& how, bool) {
    note(Log::app, "update install (" + how + "): no self-update yet");
}

} // namespace pelloro::NullControllers
