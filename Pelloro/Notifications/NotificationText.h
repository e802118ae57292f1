// The texts of the notifications that do not come straight from a notice: the summary of mail missed
// while away, the notices that an action or a reply failed, and the rule that shortens any text to fit
// a notification line. Also the notification actions, by the identifiers the desktop and the service
// know them by.
//
//   auto [title, body] = NotificationText::failed(NotificationText::Action::done, subject);
//   summary = NotificationText::cut(senderLabel, 60);
//
// Pure functions: any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro::NotificationText {

enum class Action { reply, done, read, unsubscribe };

// "reply", "done", "read", "unsubscribe": the action identifiers and what the service is sent.
std::string_view rawValue(Action action);
// Compared exactly, case included; none for any other text.
std::optional<Action> action(std::string_view raw);

struct Texts {
    std::string title;
    std::string body;
    friend bool operator==(const Texts&, const Texts&) = default;
};

// Every run of white space (Unicode White_Space) becomes one space and the ends are trimmed; a result
// longer than `limit` user-perceived characters keeps its first `limit` − 1, less spaces and tabs at
// their end, followed by "…". Never longer than `limit`.
std::string cut(std::string_view text, std::size_t limit);

// Surrounding white space and line breaks removed.
std::string trimmed(std::string_view text);

// "N new messages while you were away" and "Ann, Bob, Cy and 2 others. Open your inbox to read them."
Texts catchUp(std::size_t count, const std::vector<std::string>& senders);

// An action failed on the conversation with `subject`.
Texts failed(Action action, std::string_view subject);

// A reply failed after its draft held the text: it is saved as a draft.
Texts replyFailed(const std::optional<std::string>& to);

// A reply failed before any draft held the text: nothing was saved, and the reply window opens again.
Texts replyNotSent(const std::optional<std::string>& to);

// A reply failed after its draft was started but before it held the text: the draft is left empty.
Texts replyLeftEmpty(const std::optional<std::string>& to);

} // namespace pelloro::NotificationText
