// Controllers that do nothing, for the parts of the app that are not built on this desktop yet.
//
// The launch wires them exactly where the real controllers go, so every action, menu item and
// callback already travels its whole way and ends here. Each call is written to the log at debug
// level ("panel toggle from shortcut: no panel yet"), which is how a developer (and the desktop tests)
// see a shortcut press or a menu choice arrive. Answers are the neutral ones: the page is never told
// (`notHere`), there is no page address, full screen is never up, nothing is staged.
//
//   ControllerMakers makers = NullControllers::makers();
//
// Main thread only.
#pragma once

#include "Pelloro/Seams/Controllers.h"

namespace pelloro::NullControllers {

ControllerMakers makers();

class NullGoogleSignIn final : public GoogleSignIn {
public:
    void setAnchor(HostWindowRef) override {}
    void start(std::optional<std::string> from) override;
};

class NullWebController final : public WebController {
public:
    void load(const std::string& address) override;
    void reload() override;
    void tell(std::vector<PageNews> news, std::function<void(PageNews::Opened)> answer) override;
    void open(const std::string& address) override;
    void openPath(const std::string& path) override;
    std::optional<std::string> pageURL() const override { return lastAsked_; }
    std::optional<std::string> currentAddress() const override { return std::nullopt; }
    PageUpdater* updater() override { return nullptr; }
    void applyTopInset() override {}
    double zoom() const override { return zoom_; }
    void setZoom(double zoom) override;
    void editingCommand(const std::string& command) override;

private:
    std::optional<std::string> lastAsked_;
    double zoom_ = 1.0;
};

class NullPanelController final : public PanelController {
public:
    void toggle(const std::string& source, Seconds started) override;
    void show(const std::string& source, Seconds started, std::optional<Rect> frame) override;
    void hide(const std::string& reason) override;
    void putBack() override;
    void setFullScreen(std::weak_ptr<FullScreenController>) override {}
    HostWindowRef window() const override { return {}; }
};

class NullFullScreenController final : public FullScreenController {
public:
    void enter(const std::string& source) override;
    void leave(const std::string& source, bool showPanel) override;
    void quitting() override {}
    FullScreenFlow::Mode mode() const override { return FullScreenFlow::Mode::floating; }
};

class NullWindows final : public Windows {
public:
    void openSettings() override;
    void openAbout() override;
    void openFirstRun(std::function<void()> openPanel) override;
    void openMoveToApplications(std::function<void()> then) override;
};

class NullNotifier final : public Notifier {
public:
    void requestPermission(std::function<void()> done) override;
    void refreshPermission(std::function<void()> done) override;
    void sendTest(std::optional<std::string> deviceId) override;
};

class NullMacDevice final : public MacDevice {
public:
    std::optional<std::string> signedInCookie() const override { return cookie_; }
    void setSignedInCookie(std::optional<std::string> cookie) override { cookie_ = std::move(cookie); }
    void sessionMayHaveChanged() override;

private:
    std::optional<std::string> cookie_;
};

class NullPageBridge final : public PageBridge {};

class NullSelfUpdater final : public SelfUpdater {
public:
    void start() override {}
    void check(AppUpdate::Reason reason) override;
    bool hasStaged() const override { return false; }
    void install(const std::string& how, bool reopen) override;
    void quitting() override {}
};

} // namespace pelloro::NullControllers
