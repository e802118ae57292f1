#include "PelloroCore/PageUpdate.h"

#include "PelloroCore/JsonText.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace pelloro::PageUpdate {
namespace {

// A version counts as known only from this many characters on: shorter texts ("local", "dev", "")
// are placeholders of development builds, and a prefix that short would match unrelated versions.
constexpr std::size_t shortestVersion = 7;

// Whether the text has at least `least` user-perceived characters (grapheme clusters), so a version
// is measured the way a person reads it. Counting stops at `least`: a long text costs no more.
bool hasCharacters(std::string_view text, std::size_t least) {
    if (text.size() < least) // every character takes at least one byte
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !utext || !characters)
        return true; // ICU without its data: the byte count above is the best measure left
    characters->setText(utext.get(), status);
    if (U_FAILURE(status))
        return true;
    std::size_t count = 0;
    for (auto at = characters->next(); at != icu::BreakIterator::DONE && count < least;
         at = characters->next())
        ++count;
    return count >= least;
}

bool isKnownVersion(std::string_view version) {
    return hasCharacters(version, shortestVersion);
}

} // namespace

std::string_view rawValue(Moment moment) {
    switch (moment) {
    case Moment::hidden:
        return "hidden";
    case Moment::wake:
        return "wake";
    case Moment::online:
        return "online";
    case Moment::hourly:
        return "hourly";
    }
    return "hourly";
}

std::optional<Moment> momentFromRawValue(std::string_view raw) {
    for (auto moment : {Moment::hidden, Moment::wake, Moment::online, Moment::hourly})
        if (rawValue(moment) == raw)
            return moment;
    return std::nullopt;
}

std::optional<PageState> PageState::fromScriptResult(const nlohmann::json& result) {
    if (!result.is_object())
        return std::nullopt;
    PageState state;
    if (auto version = result.find("version"); version != result.end() && version->is_string())
        state.version = version->get<std::string>();
    if (auto path = result.find("path"); path != result.end() && path->is_string())
        state.path = path->get<std::string>();
    auto busy = result.find("busy");
    state.busy = busy == result.end() || !busy->is_boolean() || busy->get<bool>();
    return state;
}

std::optional<PageState> PageState::fromScriptResult(std::string_view json) {
    const auto result = JsonText::tryParse(json);
    if (!result)
        return std::nullopt;
    return fromScriptResult(*result);
}

bool shouldAsk(Moment moment, std::optional<Instant> lastAsked, Instant now) {
    if (!lastAsked)
        return true;
    auto gap = now - *lastAsked;
    switch (moment) {
    case Moment::hidden:
        return gap >= hiddenGap;
    case Moment::wake:
    case Moment::online:
        return gap >= wakeGap;
    case Moment::hourly:
        return true;
    }
    return true;
}

bool shouldAsk(Moment moment, std::optional<Date> lastAsked, Date now) {
    // Differences of microsecond counts cannot overflow for any date the calendar forms can hold,
    // but the two operands are converted first so no subtraction ever happens in the integer type.
    auto since = [](Date date) { return Instant(date.time_since_epoch()); };
    return shouldAsk(moment, lastAsked ? std::optional<Instant>(since(*lastAsked)) : std::nullopt,
                     since(now));
}

std::optional<std::string> liveVersion(std::string_view body) {
    const auto parsed = JsonText::tryParse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto& answer = *parsed;
    auto version = answer.find("version");
    if (version == answer.end() || !version->is_string())
        return std::nullopt;
    auto text = version->get<std::string>();
    if (!isKnownVersion(text))
        return std::nullopt;
    return text;
}

Decision decide(const PageState& page, const std::optional<std::string>& live) {
    if (!page.version || !live)
        return Decision::unknown();
    if (!isKnownVersion(*page.version) || !isKnownVersion(*live))
        return Decision::unknown();
    if (same(*page.version, *live))
        return Decision::current();
    if (page.busy)
        return Decision::wait("writing");
    if (page.path == "/inbox" || page.path.starts_with("/inbox/"))
        return Decision::reload();
    return Decision::wait("not in the inbox");
}

bool same(std::string_view a, std::string_view b) {
    return a.starts_with(b) || b.starts_with(a);
}

} // namespace pelloro::PageUpdate
