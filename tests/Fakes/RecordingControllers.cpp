#include "RecordingControllers.h"

#include <utility>

namespace pelloro {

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

void RecordingWebController::setZoom(double zoom) {
    zoomFactor = zoom;
    log_->push_back("web.setZoom");
}

void RecordingWebController::editingCommand(const std::string& command) {
    log_->push_back("web.editingCommand " + command);
}

void RecordingPanelController::toggle(const std::string& source, UserTime time) {
    started = time;
    log_->push_back("panel.toggle " + source);
}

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

void RecordingPanelController::setFullScreen(WeakPtr<FullScreenController> controller) {
    fullScreen = std::move(controller);
    log_->push_back("panel.setFullScreen");
}

void RecordingFullScreenController::enter(const std::string& source) {
    log_->push_back("fullScreen.enter " + source);
}

void RecordingFullScreenController::leave(const std::string& source, bool showPanel) {
    log_->push_back("fullScreen.leave " + source + (showPanel ? " showPanel" : ""));
}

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

void RecordingWindows::openFirstRun(std::function<void()> onFinish) {
    firstRunFinished = std::move(onFinish);
    log_->push_back("windows.openFirstRun");
}

void RecordingWindows::openMoveToApplications(std::function<void()> onDeclined) {
    moveDeclined = std::move(onDeclined);
    log_->push_back("windows.openMoveToApplications");
}

void RecordingNotifier::show(const MacNotice& notice) {
    log_->push_back(notice.mail()   ? "notifier.show mail"
                    : notice.read() ? "notifier.show read"
                                    : "notifier.show test");
}

void RecordingNotifier::showMissed(const std::vector<MacNotice>& notices) {
    log_->push_back("notifier.showMissed " + std::to_string(notices.size()));
}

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

void RecordingSelfUpdater::start() {
    log_->push_back("updater.start");
    if (whenStarted)
        whenStarted();
}

void RecordingSelfUpdater::check(AppUpdate::Reason reason) {
    log_->push_back("updater.check " + std::string(rawValue(reason)));
}

void RecordingSelfUpdater::install(const std::string& how, bool reopen) {
    log_->push_back("updater.install " + how + (reopen ? " reopen" : ""));
}

void RecordingNotifier::quitting() {
    log_->push_back("notifier.quitting");
}

void RecordingSelfUpdater::quitting() {
    log_->push_back("updater.quitting");
}

std::vector<std::pair<std::string, std::weak_ptr<const void>>> RecordingControllers::release() {
    std::vector<std::pair<std::string, std::weak_ptr<const void>>> made;
    auto let = [&made](std::string name, auto& controller) {
        made.emplace_back(std::move(name), std::exchange(controller, nullptr));
    };
    let("google", google);
    let("web", web);
    let("panel", panel);
    let("fullScreen", fullScreen);
    let("windows", windows);
    let("notifier", notifier);
    let("updater", updater);
    let("device", device);
    let("bridge", bridge);
    return made;
}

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
                return google = std::make_shared<RecordingGoogleSignIn>(log_);
            },
        .web =
            [this](AppModel&) {
                log_->push_back("make web");
                return web = std::make_shared<RecordingWebController>(log_);
            },
        .panel =
            [this](AppModel&, WebController&) {
                log_->push_back("make panel");
                panel = std::make_shared<RecordingPanelController>(log_);
                log_->push_back("make fullScreen");
                fullScreen = std::make_shared<RecordingFullScreenController>(log_);
                return PanelAndFullScreen{panel, fullScreen};
            },
        .windows =
            [this](AppModel&, Appearance&, KeyboardNavigation&) {
                log_->push_back("make windows");
                return windows = std::make_shared<RecordingWindows>(log_);
            },
        .notifier =
            [this](AppModel&) {
                log_->push_back("make notifier");
                return notifier = std::make_shared<RecordingNotifier>(log_);
            },
        .updater =
            [this](AppModel&, SelfUpdater::PageBusy busy) {
                log_->push_back("make updater");
                return updater = std::make_shared<RecordingSelfUpdater>(log_, std::move(busy));
            },
        .device =
            [this](AppModel&, Notifier&) {
                log_->push_back("make device");
                return device = std::make_shared<RecordingMacDevice>(log_);
            },
        .bridge =
            [this](AppModel&, WebView&) {
                log_->push_back("make bridge");
                return bridge = std::make_shared<RecordingPageBridge>();
            },
    };
}

} // namespace pelloro
