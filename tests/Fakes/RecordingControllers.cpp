/*
 * Fakes append a line to one shared log as the app calls them. Arguments a test may want later,
 * such as callbacks, cookies and times, go into public fields, while the permission requests run
 * their callback at once. The makers build the fakes on demand, note a "make" line first and leave
 * a weak reference in RecordingControllers. Because all the fakes that log hold the same vector,
 * lines from different controllers stay in the order in which the calls happened.
 */
#include "RecordingControllers.h"

#include <utility>

namespace pelloro {

// A missing value is logged as "(none)", so it differs from an empty string, which leaves nothing
// after "google.start ".
void RecordingGoogleSignIn::start(std::optional<std::string> from) {
    log_->push_back("google.start " + from.value_or("(none)"));
}

void RecordingGoogleSignIn::callback(const std::string& address) {
    log_->push_back("google.callback " + address);
}

void RecordingWebController::load(const std::string& address) {
    log_->push_back("web.load " + address);
}

void RecordingWebController::loadSignIn(const std::string& address, const std::string& kept) {
    log_->push_back("web.loadSignIn " + address + " keeping " + kept);
}

void RecordingWebController::reload() {
    log_->push_back("web.reload");
}

// The count is logged before the move, because `news` must not be read after it has been moved
// from. Two pieces of news give "web.tell 2", and the news and its callback then stand together as
// one pair at the end of `told`.
void RecordingWebController::tell(std::vector<PageNews> news, std::function<void(PageNews::Opened)> answer) {
    log_->push_back("web.tell " + std::to_string(news.size()));
    told.emplace_back(std::move(news), std::move(answer));
}

void RecordingWebController::open(const std::string& address) {
    log_->push_back("web.open " + address);
}

void RecordingWebController::openPath(const std::string& path) {
    log_->push_back("web.openPath " + path);
}

// std::to_string writes a double with six decimals, so an inset of 28 is logged as
// "web.setTopInset 28.000000". Comparing `topInset` avoids depending on that text.
void RecordingWebController::setTopInset(double points) {
    topInset = points;
    log_->push_back("web.setTopInset " + std::to_string(points));
}

void RecordingWebController::panelHidden() {
    log_->push_back("web.panelHidden");
}

void RecordingWebController::applyTopInset() {
    log_->push_back("web.applyTopInset");
}

// The factor is left out of the line; a test reads it back through `zoom`, which returns this same
// field.
void RecordingWebController::setZoom(double zoom) {
    zoomFactor = zoom;
    log_->push_back("web.setZoom");
}

void RecordingWebController::editingCommand(const std::string& command) {
    log_->push_back("web.editingCommand " + command);
}

// The line carries the source alone. The time goes to `started`, which the next toggle or show
// overwrites.
void RecordingPanelController::toggle(const std::string& source, UserTime time) {
    started = time;
    log_->push_back("panel.toggle " + source);
}

// A given frame adds " framed" to the line, but its rectangle is not kept. With no frame the line
// ends after the source.
void RecordingPanelController::show(const std::string& source, UserTime time, std::optional<Rect> frame) {
    started = time;
    log_->push_back("panel.show " + source + (frame ? " framed" : ""));
}

void RecordingPanelController::hide(const std::string& reason) {
    log_->push_back("panel.hide " + reason);
}

void RecordingPanelController::putBack() {
    log_->push_back("panel.putBack");
}

// The reference stays weak, so the panel does not keep the full-screen controller living and
// `alive` still reports truly whether its owner let it go.
void RecordingPanelController::setFullScreen(WeakPtr<FullScreenController> controller) {
    fullScreen = std::move(controller);
    log_->push_back("panel.setFullScreen");
}

// Neither this nor `leave` changes `flow` or `waiting`. A test that needs `mode` or `settling` to
// answer differently sets those fields itself.
void RecordingFullScreenController::enter(const std::string& source) {
    log_->push_back("fullScreen.enter " + source);
}

void RecordingFullScreenController::leave(const std::string& source, bool showPanel) {
    log_->push_back("fullScreen.leave " + source + (showPanel ? " showPanel" : ""));
}

// The time is dropped, unlike in the panel's methods.
void RecordingFullScreenController::bringForward(const std::string& source, UserTime) {
    log_->push_back("fullScreen.bringForward " + source);
}

void RecordingFullScreenController::quitting() {
    log_->push_back("fullScreen.quitting");
}

void RecordingWindows::openSettings() {
    log_->push_back("windows.openSettings");
}

void RecordingWindows::openAbout() {
    log_->push_back("windows.openAbout");
}

// The callback is kept, not run: the test calls `firstRunFinished` to play the user finishing. A
// second opening replaces the first callback.
void RecordingWindows::openFirstRun(std::function<void()> onFinish) {
    firstRunFinished = std::move(onFinish);
    log_->push_back("windows.openFirstRun");
}

void RecordingWindows::openMoveToApplications(std::function<void()> onDeclined) {
    moveDeclined = std::move(onDeclined);
    log_->push_back("windows.openMoveToApplications");
}

// Mail is asked about first, then read; a notice that is neither is logged as a test.
void RecordingNotifier::show(const MacNotice& notice) {
    log_->push_back(notice.mail()   ? "notifier.show mail"
                    : notice.read() ? "notifier.show read"
                                    : "notifier.show test");
}

// A batch makes one line with its size, not a "notifier.show" line per notice: three notices give
// "notifier.showMissed 3", and an empty list gives 0.
void RecordingNotifier::showMissed(const std::vector<MacNotice>& notices) {
    log_->push_back("notifier.showMissed " + std::to_string(notices.size()));
}

// The callback runs before this returns, so lines it causes follow this one. The check is needed
// because calling an empty std::function throws.
void RecordingNotifier::requestPermission(std::function<void()> done) {
    log_->push_back("notifier.requestPermission");
    if (done)
        done();
}

void RecordingNotifier::refreshPermission(std::function<void()> done) {
    log_->push_back("notifier.refreshPermission");
    if (done)
        done();
}

void RecordingNotifier::sendTest(std::optional<std::string> deviceId) {
    log_->push_back("notifier.sendTest " + deviceId.value_or("(none)"));
}

// The line is built from `cookie`, since `value` has been moved from by then. Passing nullopt
// clears the cookie and logs "(none)".
void RecordingMacDevice::setSignedInCookie(std::optional<std::string> value) {
    cookie = std::move(value);
    log_->push_back("device.setSignedInCookie " + cookie.value_or("(none)"));
}

void RecordingMacDevice::sessionMayHaveChanged() {
    log_->push_back("device.sessionMayHaveChanged");
}

void RecordingMacDevice::turnBackOn() {
    log_->push_back("device.turnBackOn");
}

// The line is logged before the hook runs, so the hook already finds "updater.start" in the calls.
void RecordingSelfUpdater::start() {
    log_->push_back("updater.start");
    if (whenStarted)
        whenStarted();
}

void RecordingSelfUpdater::check(AppUpdate::Reason reason) {
    log_->push_back("updater.check " + std::string(rawValue(reason)));
}

// `staged` stays as the test set it, so `hasStaged` gives the same answer after an install.
void RecordingSelfUpdater::install(const std::string& how, bool reopen) {
    log_->push_back("updater.install " + how + (reopen ? " reopen" : ""));
}

void RecordingNotifier::quitting() {
    log_->push_back("notifier.quitting");
}

void RecordingSelfUpdater::quitting() {
    log_->push_back("updater.quitting");
}

namespace {

// Keeps a weak reference to what a maker made in `kept`, and hands it on.
template <class Controller>
std::unique_ptr<Controller> keep(WeakPtr<Controller>& kept, std::unique_ptr<Controller> made) {
    // Handing on the unique_ptr moves ownership, not the object, so the weak reference stays good
    // until the new owner destroys it. Making the same kind again replaces the reference.
    kept = made->weakSelf();
    return made;
}

} // namespace

// Names come in the fixed order of the checks below, not in the order of making: if the panel was
// made before the web controller and both live, the result is "web", "panel".
std::vector<std::string> RecordingControllers::alive() const {
    std::vector<std::string> names;
    // The second parameter is generic because the weak references all have different types.
    auto note = [&names](std::string name, const auto& controller) {
        if (controller)
            names.push_back(std::move(name));
    };
    note("google", google);
    note("web", web);
    note("panel", panel);
    note("fullScreen", fullScreen);
    note("windows", windows);
    note("notifier", notifier);
    note("updater", updater);
    note("device", device);
    note("bridge", bridge);
    return names;
}

// The makers capture `this`, so this object must stay where it is and outlive the last call of a
// maker. The fakes hold their own share of the log and may outlive it.
ControllerMakers RecordingControllers::makers() {
    return {
        // The desktop's parts are the test's own to make: no controllers.
        .appearance = {},
        .inputMonitor = {},
        .statusItem = {},
        .hotKey = {},
        .googleSignIn =
            [this] {
                log_->push_back("make google");
                return keep(google, std::make_unique<RecordingGoogleSignIn>(log_));
            },
        .web =
            [this](AppModel&) {
                log_->push_back("make web");
                return keep(web, std::make_unique<RecordingWebController>(log_));
            },
        .panel =
            [this](AppModel&, WebController&) {
                // One maker yields both controllers, and separate statements fix the order of
                // their two "make" lines. They are not joined here: the panel's `fullScreen` stays
                // empty until something calls `setFullScreen`.
                log_->push_back("make panel");
                auto madePanel = keep(panel, std::make_unique<RecordingPanelController>(log_));
                log_->push_back("make fullScreen");
                auto madeFullScreen = keep(fullScreen, std::make_unique<RecordingFullScreenController>(log_));
                return PanelAndFullScreen{std::move(madePanel), std::move(madeFullScreen)};
            },
        .windows =
            [this](AppModel&, Appearance&, KeyboardNavigation&) {
                log_->push_back("make windows");
                return keep(windows, std::make_unique<RecordingWindows>(log_));
            },
        .notifier =
            [this](AppModel&) {
                log_->push_back("make notifier");
                return keep(notifier, std::make_unique<RecordingNotifier>(log_));
            },
        .updater =
            [this](AppModel&, SelfUpdater::PageBusy busy) {
                log_->push_back("make updater");
                // The updater keeps `busy` in `pageBusy`, where a test can call it to ask what the
                // app would answer.
                return keep(updater, std::make_unique<RecordingSelfUpdater>(log_, std::move(busy)));
            },
        .device =
            [this](AppModel&, Notifier&) {
                log_->push_back("make device");
                return keep(device, std::make_unique<RecordingMacDevice>(log_));
            },
        .bridge =
            [this](AppModel&, WebView&) {
                log_->push_back("make bridge");
                // The bridge takes no log, so its making is the one thing the calls show of it.
                return keep(bridge, std::make_unique<RecordingPageBridge>());
            },
    };
}

} // namespace pelloro
