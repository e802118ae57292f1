// A full-screen window the test drives: it records what the controller asked of it, and the test plays
// the window manager's answers (`wmEnters`, `wmRefuses`, `wmExits`).
//
//   FakeFullScreenWindows windows;
//   ... windows.last().fullScreenAsked ...
//   windows.last().wmEnters();
#pragma once

#include "Platform/FullScreenWindow.h"

#include <memory>
#include <vector>

namespace pelloro {

class FakeFullScreenWindow final : public FullScreenWindow {
public:
    ~FakeFullScreenWindow() override { *gone = true; }

    Rect frame() const override { return rect; }
    void setFrame(Rect frame) override { rect = frame; }
    void hold(PanelContent& content) override { held = &content; }
    void release() override { held = nullptr; }
    bool holds() const override { return held != nullptr; }
    void setPanelLook(bool on) override { panelLook = on; }
    void setRegular(bool on) override { regular = on; }
    void present(UserTime time) override {
        presented.push_back(time);
        shown = true;
        focused = true;
    }
    void orderOut() override {
        shown = false;
        focused = false;
    }
    bool visible() const override { return shown; }
    bool key() const override { return focused; }
    bool onActiveSpace() const override { return onActive; }
    void enterFullScreen() override { ++fullScreenAsked; }
    void leaveFullScreen() override { ++leaveAsked; }
    bool isFullScreen() const override { return inFullScreen; }

    void wmEnters() {
        inFullScreen = true;
        if (onDidEnter)
            onDidEnter();
    }
    void wmRefuses() {
        if (onDidFailToEnter)
            onDidFailToEnter();
    }
    void wmExits() {
        inFullScreen = false;
        if (onDidExit)
            onDidExit();
    }
    // The focus goes to another program (false) or comes back (true).
    void focus(bool on) {
        focused = on;
        if (onFocusChanged)
            onFocusChanged();
    }

    Rect rect{0, 0, 1040, 720};
    PanelContent* held = nullptr;
    bool panelLook = false;
    bool regular = false;
    std::vector<UserTime> presented;
    bool shown = false;
    bool focused = false;
    bool onActive = true;
    int fullScreenAsked = 0;
    int leaveAsked = 0;
    bool inFullScreen = false;
    std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

class FakeFullScreenWindows {
public:
    std::function<std::unique_ptr<FullScreenWindow>()> maker() {
        return [this] {
            auto window = std::make_unique<FakeFullScreenWindow>();
            made.push_back(window.get());
            alive.push_back(window->gone);
            return window;
        };
    }
    FakeFullScreenWindow& last() { return *made.back(); }
    bool isAlive(std::size_t index) const { return !*alive.at(index); }
    // Whether the window made `index`th holds no content and is not shown; one the controller has
    // destroyed counts as both (its pointer in `made` is then dangling, so it is not read).
    bool emptyAndHidden(std::size_t index) const {
        return !isAlive(index) || (made.at(index)->held == nullptr && !made.at(index)->visible());
    }

    std::vector<FakeFullScreenWindow*> made;
    std::vector<std::shared_ptr<bool>> alive;
};

} // namespace pelloro
