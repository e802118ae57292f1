/*
 * Builds the titles and bodies of notifications from subjects, recipient names and sender lists.
 * Subjects and recipient names first pass through trimmed(), which shows whether anything is left
 * to display, and then through cut(), which puts them on one line and limits their length. Lengths
 * are counted in user-perceived characters, so an accent or a joined emoji is not split. The
 * functions share no changing state.
 */
#include "Pelloro/Notifications/NotificationText.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace pelloro::NotificationText {
namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::size_t subjectLimit = 80;
constexpr std::size_t nameLimit = 60;
constexpr std::string_view draftBody = "It\u2019s saved as a draft. Open it to send it again.";

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Every White_Space run as one space, the ends dropped.
icu::UnicodeString collapsed(std::string_view text) {
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString out;
    bool pendingSpace = false;
    for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
        const UChar32 c = source.char32At(i);
        if (u_isUWhiteSpace(c)) {
            // A space is only noted here and written before the next visible character, so none
            // appears at either end: "  a \n b " becomes "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(u' ');
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

// The offsets just after each user-perceived character.
std::vector<int32_t> characterEnds(const icu::UnicodeString& text) {
    std::vector<int32_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without a break iterator each code point counts as a character: combined characters may
        // then be split, but surrogate pairs are not.
        for (int32_t i = 0; i < text.length();) {
            i = text.moveIndex32(i, 1);
            ends.push_back(i);
        }
        return ends;
    }
    characters->setText(text);
    for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next())
        ends.push_back(end);
    return ends;
}

std::string orConversation(std::string_view subject) {
    // Trimming first makes a subject of nothing but white space fall back to the general wording.
    auto clean = trimmed(subject);
    return cut(clean.empty() ? std::string("The conversation") : clean, subjectLimit);
}

std::string replyTitle(const std::optional<std::string>& to) {
    // A missing recipient and a blank one are treated alike, and the title then names nobody.
    const auto name = to ? trimmed(*to) : std::string();
    if (name.empty())
        return "Reply wasn\u2019t sent";
    return "Reply to " + cut(name, nameLimit) + " wasn\u2019t sent";
}

} // namespace

std::string_view rawValue(Action action) {
    switch (action) {
    case Action::reply:
        return "reply";
    case Action::done:
        return "done";
    case Action::read:
        return "read";
    case Action::unsubscribe:
        return "unsubscribe";
    }
    return "reply";
}

// Searches through rawValue(), so both directions share one set of names. An action left out of
// this list would have a name but never be found by it.
std::optional<Action> action(std::string_view raw) {
    for (auto candidate : {Action::reply, Action::done, Action::read, Action::unsubscribe})
        if (rawValue(candidate) == raw)
            return candidate;
    return std::nullopt;
}

std::string cut(std::string_view text, std::size_t limit) {
    const auto whole = collapsed(text);
    const auto ends = characterEnds(whole);
    if (ends.size() <= limit)
        return utf8(whole);
    // The ellipsis takes one place of the limit. "abcdefgh" with limit 5 keeps up to ends[3] = 4
    // and gives "abcd…", five characters. With a limit below 2 only the ellipsis remains.
    const int32_t keep = limit >= 2 ? ends[limit - 2] : 0;
    icu::UnicodeString part(whole, 0, keep);
    // Avoids a gap before the ellipsis: "abc defg" cut to 5 gives "abc…", not "abc …".
    while (!part.isEmpty() && (part.endsWith(u" ") || part.endsWith(u"\t")))
        part.truncate(part.length() - 1);
    return utf8(part) + std::string(ellipsis);
}

std::string trimmed(std::string_view text) {
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int32_t start = 0, end = source.length();
    while (start < end && u_isUWhiteSpace(source.char32At(start)))
        start = source.moveIndex32(start, 1);
    while (end > start) {
        // Steps back a whole code point before testing, so a surrogate pair at the end is read as
        // one character. White space inside the text stays, unlike in cut().
        const int32_t before = source.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(source.char32At(before)))
            break;
        end = before;
    }
    return utf8(icu::UnicodeString(source, start, end - start));
}

Texts catchUp(std::size_t count, const std::vector<std::string>& senders) {
    // Keeps the order of first appearance and compares names exactly, so names that differ only in
    // case are listed separately.
    std::vector<std::string> distinct;
    for (const auto& sender : senders)
        if (std::find(distinct.begin(), distinct.end(), sender) == distinct.end())
            distinct.push_back(sender);
    std::string names;
    for (std::size_t i = 0; i < distinct.size() && i < 3; ++i)
        names += (i ? ", " : "") + distinct[i];
    // Senders A, B, C, D and E give "A, B, C and 2 others"; with four the ending is "and 1 other".
    if (distinct.size() > 3) {
        const auto others = distinct.size() - 3;
        names += " and " + std::to_string(others) + " other" + (others == 1 ? "" : "s");
    }
    return {std::to_string(count) + " new messages while you were away",
            names + ". Open your inbox to read them."};
}

// The subject appears only in the done and read texts; the reply and unsubscribe texts ignore it.
Texts failed(Action action, std::string_view subject) {
    switch (action) {
    case Action::reply:
        return {"Reply wasn\u2019t sent", std::string(draftBody)};
    case Action::done:
        return {"Couldn\u2019t mark it as done",
                orConversation(subject) + " is still in your inbox. Check your connection and try again."};
    case Action::read:
        return {"Couldn\u2019t mark it as read",
                orConversation(subject) + " is still unread. Check your connection and try again."};
    case Action::unsubscribe:
        return {"Couldn\u2019t unsubscribe", "Open the message and use its unsubscribe link."};
    }
    return {};
}

// The three reply texts share a title but make different promises about the draft, so the caller
// has to know what was saved. This one says the text is in a draft, replyNotSent() that nothing
// was kept, and replyLeftEmpty() that only an empty draft exists.
Texts replyFailed(const std::optional<std::string>& to) {
    return {replyTitle(to), std::string(draftBody)};
}

Texts replyNotSent(const std::optional<std::string>& to) {
    return {replyTitle(to), "Nothing was saved. Check your connection and try again."};
}

Texts replyLeftEmpty(const std::optional<std::string>& to) {
    return {replyTitle(to),
            "Your text wasn\u2019t saved, only an empty draft. Check your connection and send it again."};
}

} // namespace pelloro::NotificationText
