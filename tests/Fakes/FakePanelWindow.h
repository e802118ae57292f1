// A panel window the test drives: it records what the controller asked of it, holds fades and paints
// until the test lets them finish, and loses or regains the focus on request.
//
//   FakePanelWindows windows;
//   auto window = windows.make({0, 0, 1040, 720});   // what the controller's maker calls
//   ... windows.last().presented, windows.last().fading->alpha ...
//   windows.last().finishFade();
//   windows.last().userClicksElsewhere();              // loses the focus, as a click away does
#pragma once

#include "Platform/PanelWindow.h"

#include <memory>
#include <optional>
#include <vector>

namespace pelloro {

class FakePanelWindow final : public PanelWindow {
public:
    struct Fade {
        double alpha;
        Seconds duration;
        std::function<double(double)> curve;
        std::function<void()> done;
    };

    explicit FakePanelWindow(Rect frame) : rect(frame) {}
    ~FakePanelWindow() override {
        if (gone)
            *gone = true;
    }

    Rect frame() const override { return rect; }
    bool placeKnown() const override { return knowsPlace; }
    void setFrame(Rect frame) override {
        rect = frame;
        framesSet.push_back(frame);
    }
    double titleBarHeight() const override { return titleBar; }
    void hold(PanelContent& content) override { held = &content; }
    void release() override { held = nullptr; }

    void present(UserTime time) override {
        presented.push_back(time);
        shown = true;
        focused = true;
    }
    void prepare(Rect frame) override {
        if (!shown)
            prepared.push_back(frame);
    }
    void orderOut() override {
        ++orderedOut;
        shown = false;
        focused = false;
        fading.reset();
    }
    bool visible() const override { return shown; }
    bool key() const override { return focused; }
    bool onScreen() const override { return shown && seen; }
    bool onActiveSpace() const override { return onActive; }

    double alpha() const override { return opacity; }
    void setAlpha(double alpha) override {
        opacity = alpha;
        fading.reset();
    }
    void fade(double alpha, Seconds duration, std::function<double(double)> curve,
              std::function<void()> done) override {
        fading = Fade{alpha, duration, std::move(curve), std::move(done)};
        fades.push_back(*fading);
    }
    void whenPainted(std::function<void()> done) override { paints.push_back(std::move(done)); }

    bool hasSheet() const override { return sheet; }
    bool focusInChild() const override { return childFocused; }

    // The fade under way reaches its end.
    void finishFade() {
        if (!fading)
            return;
        auto done = std::move(fading->done);
        opacity = fading->alpha;
        fading.reset();
        if (done)
            done();
    }
    // The window paints its next frame.
    void paint() {
        auto waiting = std::move(paints);
        paints.clear();
        for (auto& done : waiting)
            done();
    }
    // The focus goes to another program's window, as a click there does.
    void userClicksElsewhere() {
        focused = false;
        if (onResignKey)
            onResignKey();
    }
    // The user dragged the window to `frame`.
    void userMoves(Rect frame) {
        rect = frame;
        if (onFrameChanged)
            onFrameChanged();
    }

    Rect rect;
    std::vector<Rect> framesSet;
    double titleBar = 0;
    PanelContent* held = nullptr;
    std::vector<UserTime> presented;
    // The frames it was prepared at while hidden.
    std::vector<Rect> prepared;
    int orderedOut = 0;
    bool shown = false;
    bool focused = false;
    // Whether the user can see it while it is shown.
    bool seen = true;
    bool onActive = true;
    // false: a Wayland compositor, which never says where the window is.
    bool knowsPlace = true;
    double opacity = 1;
    // The fade under way.
    std::optional<Fade> fading;
    std::vector<Fade> fades;
    std::vector<std::function<void()>> paints;
    bool sheet = false;
    bool childFocused = false;
    // Set to true when the window is destroyed.
    std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

// The maker the controller is given; keeps a pointer to every window made.
class FakePanelWindows {
public:
    std::unique_ptr<PanelWindow> make(Rect frame) {
        auto window = std::make_unique<FakePanelWindow>(frame);
        made.push_back(window.get());
        alive.push_back(window->gone);
        return window;
    }
    std::function<std::unique_ptr<PanelWindow>(Rect)> maker() {
        return [this](Rect frame) { return make(frame); };
    }
    FakePanelWindow& last() { return *made.back(); }
    bool lastAlive() const { return !*alive.back(); }

    std::vector<FakePanelWindow*> made;
    std::vector<std::shared_ptr<bool>> alive;
};

} // namespace pelloro
