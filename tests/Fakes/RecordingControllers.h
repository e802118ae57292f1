// Controllers for app tests that record every call, in one shared list, as short lines such as
// "make panel", "panel.toggle shortcut" or "web.load https://app.example/inbox", so a test can check
// the order of a whole launch as well as what one action reached.
//
//   RecordingControllers controllers;
//   AppDelegate delegate(services, facts, controllers.makers());
//   delegate.launched();
//   EXPECT_THAT(controllers.calls(), Contains("panel.show launch"));
//
// Answers that wait (the page's answer to news, the page state) are kept by default until the test
// gives them, so a test can look at the moment in between. The delegate alone owns what the makers
// make; the test reaches each controller through a weak reference, and `alive` tells which still live:
//
//   delegate.reset();
//   EXPECT_THAT(controllers.alive(), IsEmpty());
//
// Main thread only.
#pragma once

#include "Fakes/FakeWebView.h"
#include "Pelloro/Shell/ControllerMakers.h"
#include "Platform/WeakPtr.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelloro {

using CallLog = std::shared_ptr<std::vector<std::string>>;

class RecordingGoogleSignIn final : public GoogleSignIn {
public:
    explicit RecordingGoogleSignIn(CallLog log) : log_(std::move(log)) {}
    void start(std::optional<std::string> from) override;
    void callback(const std::string& address) override;

    WeakPtr<RecordingGoogleSignIn> weakSelf() { return weak_.get(); }

private:
    CallLog log_;

    WeakPtrFactory<RecordingGoogleSignIn> weak_{this}; // last
};

class RecordingPageUpdater final : public PageUpdater {
public:
    void pageState(std::function<void(std::optional<PageUpdate::PageState>)> answer) override {
        pending.push_back(std::move(answer));
    }
    std::vector<std::function<void(std::optional<PageUpdate::PageState>)>> pending;
};

class RecordingWebController final : public WebController {
public:
    explicit RecordingWebController(CallLog log) : log_(std::move(log)) {}
    void load(const std::string& address) override;
    void loadSignIn(const std::string& address, const std::string& page) override;
    void reload() override;
    void tell(std::vector<PageNews> news, std::function<void(PageNews::Opened)> answer) override;
    void open(const std::string& address) override;
    void openPath(const std::string& path) override;
    std::optional<std::string> pageURL() const override { return page; }
    std::optional<std::string> currentAddress() const override { return shown; }
    PageUpdater* updater() override { return pageUpdater.get(); }
    void applyTopInset() override;
    void setTopInset(double points) override;
    void panelHidden() override;
    NativeView& view() override { return nativeView; }
    WebView& webView() override { return pageView; }
    double zoom() const override { return zoomFactor; }
    void setZoom(double zoom) override;
    void editingCommand(const std::string& command) override;

    std::optional<std::string> page;
    std::optional<std::string> shown;
    std::unique_ptr<RecordingPageUpdater> pageUpdater;
    double zoomFactor = 1.0;
    double topInset = 0;
    NativeView nativeView;
    FakeWebView pageView;
    // Each `tell` waits here until the test answers it.
    std::vector<std::pair<std::vector<PageNews>, std::function<void(PageNews::Opened)>>> told;

    WeakPtr<RecordingWebController> weakSelf() { return weak_.get(); }

private:
    CallLog log_;

    WeakPtrFactory<RecordingWebController> weak_{this}; // last
};

class RecordingPanelController final : public PanelController {
public:
    explicit RecordingPanelController(CallLog log) : log_(std::move(log)) {}
    void toggle(const std::string& source, UserTime time) override;
    void show(const std::string& source, UserTime time, std::optional<Rect> frame) override;
    void hide(const std::string& reason) override;
    void putBack() override;
    void setFullScreen(WeakPtr<FullScreenController> fullScreen) override;

    WeakPtr<FullScreenController> fullScreen;
    // The user's action of the last toggle or show.
    std::optional<UserTime> started;

    WeakPtr<RecordingPanelController> weakSelf() { return weak_.get(); }

private:
    CallLog log_;

    WeakPtrFactory<RecordingPanelController> weak_{this}; // last
};

class RecordingFullScreenController final : public FullScreenController {
public:
    explicit RecordingFullScreenController(CallLog log) : log_(std::move(log)) {}
    void enter(const std::string& source) override;
    void leave(const std::string& source, bool showPanel) override;
    void bringForward(const std::string& source, UserTime time) override;
    void quitting() override;
    FullScreenFlow::Mode mode() const override { return flow; }
    bool settling() const override { return waiting; }
    WeakPtr<FullScreenController> asWeak() const override { return asFullScreen_.get(); }
    WeakPtr<RecordingFullScreenController> weakSelf() { return weak_.get(); }

    FullScreenFlow::Mode flow = FullScreenFlow::Mode::floating;
    bool waiting = false;

private:
    CallLog log_;

    // For the panel, which knows only the interface; `weak_` is the test's.
    WeakPtrFactory<FullScreenController> asFullScreen_{this};
    WeakPtrFactory<RecordingFullScreenController> weak_{this}; // last
};

class RecordingWindows final : public Windows {
public:
    explicit RecordingWindows(CallLog log) : log_(std::move(log)) {}
    void openSettings() override;
    void openAbout() override;
    void openFirstRun(std::function<void()> onFinish) override;
    void openMoveToApplications(std::function<void()> onDeclined) override;

    std::function<void()> firstRunFinished;
    std::function<void()> moveDeclined;

    WeakPtr<RecordingWindows> weakSelf() { return weak_.get(); }

private:
    CallLog log_;

    WeakPtrFactory<RecordingWindows> weak_{this}; // last
};

class RecordingNotifier final : public Notifier {
public:
    explicit RecordingNotifier(CallLog log) : log_(std::move(log)) {}
    void show(const MacNotice& notice) override;
    void showMissed(const std::vector<MacNotice>& notices) override;
    void requestPermission(std::function<void()> done) override;
    void refreshPermission(std::function<void()> done) override;
    void sendTest(std::optional<std::string> deviceId) override;
    void quitting() override;

    WeakPtr<RecordingNotifier> weakSelf() { return weak_.get(); }

private:
    CallLog log_;

    WeakPtrFactory<RecordingNotifier> weak_{this}; // last
};

class RecordingMacDevice final : public MacDevice {
public:
    explicit RecordingMacDevice(CallLog log) : log_(std::move(log)) {}
    std::optional<std::string> signedInCookie() const override { return cookie; }
    void setSignedInCookie(std::optional<std::string> value) override;
    void sessionMayHaveChanged() override;
    void turnBackOn() override;

    std::optional<std::string> cookie;

    WeakPtr<RecordingMacDevice> weakSelf() { return weak_.get(); }

private:
    CallLog log_;

    WeakPtrFactory<RecordingMacDevice> weak_{this}; // last
};

class RecordingPageBridge final : public PageBridge {
public:
    WeakPtr<RecordingPageBridge> weakSelf() { return weak_.get(); }

private:
    WeakPtrFactory<RecordingPageBridge> weak_{this}; // last
};

class RecordingSelfUpdater final : public SelfUpdater {
public:
    RecordingSelfUpdater(CallLog log, PageBusy busy) : pageBusy(std::move(busy)), log_(std::move(log)) {}
    void start() override;
    void check(AppUpdate::Reason reason) override;
    bool hasStaged() const override { return staged; }
    void install(const std::string& how, bool reopen) override;
    void quitting() override;
    std::optional<std::string> manualDownload() const override { return download; }

    bool staged = false;
    std::optional<std::string> download = "https://download.pelloro.example/mac/Pelloro-58.zip";
    PageBusy pageBusy;
    // Runs inside `start`, to look at the app at that moment.
    std::function<void()> whenStarted;

    WeakPtr<RecordingSelfUpdater> weakSelf() { return weak_.get(); }

private:
    CallLog log_;

    WeakPtrFactory<RecordingSelfUpdater> weak_{this}; // last
};

class RecordingControllers {
public:
    // Makers that record "make NAME" and keep a weak reference to what they made.
    ControllerMakers makers();

    // The names of the controllers made that still live ("google", "web", "panel", "fullScreen",
    // "windows", "notifier", "updater", "device", "bridge"), so a test can see whether anything still
    // holds one.
    std::vector<std::string> alive() const;

    const std::vector<std::string>& calls() const { return *log_; }
    void clear() { log_->clear(); }
    CallLog log() const { return log_; }

    // What the makers made, while the delegate keeps it.
    WeakPtr<RecordingGoogleSignIn> google;
    WeakPtr<RecordingWebController> web;
    WeakPtr<RecordingPanelController> panel;
    WeakPtr<RecordingFullScreenController> fullScreen;
    WeakPtr<RecordingWindows> windows;
    WeakPtr<RecordingNotifier> notifier;
    WeakPtr<RecordingSelfUpdater> updater;
    WeakPtr<RecordingMacDevice> device;
    WeakPtr<RecordingPageBridge> bridge;

private:
    CallLog log_ = std::make_shared<std::vector<std::string>>();
};

} // namespace pelloro
