// Screen windows that keep their screen as a tree tests can read, and record what was asked of them.
//
//   FakeScreenWindows windows;
//   ... windows.made[0]->shows == 1, windows.made[0]->tree() ...
//   windows.made[0]->userCloses();
//   windows.made[0]->losesFocus();
#pragma once

#include "Platform/ScreenWindow.h"
#include "Platform/View/ViewQuery.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class FakeViewHost final : public ViewHost {
public:
    // Draws the body at once, as a real host does.
    void setBody(std::function<view::View()> body) override {
        body_ = std::move(body);
        (void)tree();
    }
    void update() override { ++updates; }
    // The tree the body builds now.
    view::View tree() const { return body_ ? body_() : view::View{}; }
    bool hasBody() const { return static_cast<bool>(body_); }

    int updates = 0;

private:
    std::function<view::View()> body_;
};

class FakeScreenWindow final : public ScreenWindow {
public:
    explicit FakeScreenWindow(Style windowStyle) : style(std::move(windowStyle)) {}

    ViewHost& host() override { return host_; }
    void show() override {
        ++shows;
        shown = true;
        // As the real one: a window for typing puts the focus in its text field.
        if (style.forTyping && !view::all<view::TextField>(view::resolve(tree(), {})).empty())
            focused = "text field";
    }
    void close() override {
        ++closes;
        shown = false;
    }
    bool visible() const override { return shown; }
    std::optional<std::string> focusedControl() const override { return focused; }
    void clearFocus() override {
        ++focusCleared;
        if (!focusSticks)
            focused.reset();
    }

    // The user's close button: hidden, then told.
    void userCloses() {
        shown = false;
        if (onClose)
            onClose();
    }
    // Another window takes the keyboard focus.
    void losesFocus() {
        if (onFocusLost)
            onFocusLost();
    }
    view::View tree() const { return host_.tree(); }
    FakeViewHost& fakeHost() { return host_; }

    Style style;
    int shows = 0;
    int closes = 0;
    int focusCleared = 0;
    bool shown = false;
    std::optional<std::string> focused;
    // A control that keeps the focus however it is taken away.
    bool focusSticks = false;

private:
    FakeViewHost host_;
};

class FakeScreenWindows final : public ScreenWindows {
public:
    std::unique_ptr<ScreenWindow> make(ScreenWindow::Style style) override {
        auto window = std::make_unique<FakeScreenWindow>(std::move(style));
        made.push_back(window.get());
        return window;
    }
    // Every window made, in order; a test must not use one after its owner dropped it.
    std::vector<FakeScreenWindow*> made;
};

} // namespace pelloro
