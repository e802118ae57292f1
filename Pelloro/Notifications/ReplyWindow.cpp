/*
 * Runs one reusable window over `draft_` and `send_`. The first `open` makes the window and gives
 * it a body that reads both members through `this`; a later `open` only replaces them and updates
 * the host. Typing flows into `draft_.text`, and Send takes the text from there.
 */
#include "Pelloro/Notifications/ReplyWindow.h"

#include "Pelloro/Notifications/NotificationText.h"
#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

// "Ann Lee" gives "Reply to Ann". In a one-word name the search finds no blank and `substr` keeps
// the whole of it. An "@" anywhere in the name gives plain "Reply".
std::string ReplyWindow::placeholder(std::string_view sender) {
    const auto name = NotificationText::trimmed(sender);
    // A sender known only by address has no first name.
    const auto first = name.substr(0, name.find_first_of(" \t"));
    if (first.empty() || name.find('@') != std::string::npos)
        return "Reply";
    return "Reply to " + first;
}

// The closure captures copies of the draft, the actions and the shortened labels, so it can build
// the tree after the caller's references are gone. A blank sender shortens to nothing and takes
// the "Reply" heading.
View ReplyWindow::screen(const Draft& draft, const Actions& actions) {
    const auto who = NotificationText::cut(draft.sender, 60);
    const auto subject = NotificationText::cut(draft.subject, 120);
    return reader([=](const Environment& environment) {
        const auto colours = palette(environment);
        return vstack(
                   {
                       text({.string = who.empty() ? std::string("Reply") : "Reply to " + who,
                             .font = {15, Weight::semibold},
                             .color = colours.text}),
                       text({.string = subject.empty() ? std::string("(no subject)") : subject,
                             .font = {12, Weight::regular},
                             .color = colours.secondaryText,
                             .wraps = false}),
                       textField({.text = draft.text,
                                  .placeholder = placeholder(draft.sender),
                                  .changed = actions.changed,
                                  .minHeight = 120})
                           .frame({.width = 380}),
                       hstack({spacer(),
                               button(text("Cancel"), actions.cancel,
                                      pelloro::ButtonStyle{pelloro::ButtonStyle::Kind::secondary,
                                                           pelloro::ButtonStyle::Size::regular},
                                      ButtonKey::cancelAction),
                               button(text("Send"), actions.send,
                                      pelloro::ButtonStyle{pelloro::ButtonStyle::Kind::primary,
                                                           pelloro::ButtonStyle::Size::regular},
                                      ButtonKey::defaultAction)},
                              {.spacing = 8}),
                   },
                   {.spacing = 10, .alignment = Alignment::leading()})
            .padding(20)
            .background(shape({.fill = colours.background}));
    });
}

void ReplyWindow::open(Draft draft, std::function<void(std::string)> send) {
    draft_ = std::move(draft);
    send_ = std::move(send);
    if (!window_) {
        // Made once and kept: `close` does not reset `window_`, so the body is set a single time
        // and must not capture anything belonging to one draft.
        window_ = windows_.make({.title = std::string(title), .forTyping = true});
        window_->host().setBody([this] {
            return screen(draft_, {.changed = [this](std::string text) { draft_.text = std::move(text); },
                                   .send =
                                       [this] {
                                           // A blank reply leaves the window open. Trimming serves
                                           // this test only; the text goes out as typed, outer
                                           // spaces included.
                                           if (NotificationText::trimmed(draft_.text).empty())
                                               return;
                                           // Both values are copied and the window closed before
                                           // the callback runs. The callback may call `open`
                                           // again, which replaces `send_` and `draft_`; closing
                                           // afterwards would shut the window it had just opened.
                                           auto sending = send_;
                                           auto typed = draft_.text;
                                           close();
                                           if (sending)
                                               sending(std::move(typed));
                                       },
                                   .cancel = [this] { close(); }});
        });
    }
    // Needed for a window that is reused: its body is already set and has to be built again from
    // the new draft.
    window_->host().update();
    window_->show();
}

// Leaves `draft_` and `send_` as they are until the next `open`, and does nothing before the first
// one.
void ReplyWindow::close() {
    if (window_)
        window_->close();
}

} // namespace pelloro
