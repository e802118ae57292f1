// The reply window: where the notification server has no inline reply, Reply on a mail notification
// opens this small window of the app's own (the sender, the subject, a text field, Send and Cancel),
// and Send goes through the same steps as an inline reply. It opens with the field focused; Escape
// cancels, Ctrl+Return sends, and Return starts a new line. A reply that failed before its draft held
// the text opens it again with that text.
//
//   replyWindow.open({.sender = "Ann", .subject = "Lunch", .text = ""},
//                    [this, info](std::string text) { reply(text, info); });
//
// `ReplyWindow::screen` is the model-free screen: plain values and two actions in, a view tree out.
//
// Threading: main thread.
#pragma once

#include "Platform/ScreenWindow.h"
#include "Platform/View/View.h"

#include <functional>
#include <memory>
#include <string>

namespace pelloro {

class ReplyWindow {
public:
    struct Draft {
        std::string sender;
        std::string subject;
        std::string text;
    };
    struct Actions {
        std::function<void(std::string)> changed;
        std::function<void()> send;
        std::function<void()> cancel;
    };

    static constexpr std::string_view title = "Reply";

    explicit ReplyWindow(ScreenWindows& windows) : windows_(windows) {}
    ReplyWindow(const ReplyWindow&) = delete;
    ReplyWindow& operator=(const ReplyWindow&) = delete;

    // Shows the window for `draft`, replacing a reply being written; Send hands the text to `send`
    // and closes the window.
    void open(Draft draft, std::function<void(std::string)> send);
    void close();
    bool visible() const { return window_ && window_->visible(); }
    const Draft& draft() const { return draft_; }

    static view::View screen(const Draft& draft, const Actions& actions);
    // The field's placeholder: "Reply to " and the sender's first name, or "Reply" without one.
    static std::string placeholder(std::string_view sender);

private:
    ScreenWindows& windows_;
    std::unique_ptr<ScreenWindow> window_;
    Draft draft_;
    std::function<void(std::string)> send_;
};

} // namespace pelloro
