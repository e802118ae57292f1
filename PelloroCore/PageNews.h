// The short message that tells the open web inbox about mail it has not heard of yet.
//
// The page does not listen to the live connection. When notices arrive (live, or caught up after the
// machine was asleep or offline) the app tells the page which conversations have new mail and which
// were read elsewhere, so it can bring them up to date without a reload; when the user clicks a mail
// notification the app asks the page to open that conversation in place. The web controller runs the
// page script with `scriptArgument(news)` and reads its answer with `Opened::fromAnswer`.
//
//     auto news = PageNews::from(notices, PageNews::readAheadLimit);
//     if (!news.empty())
//         webController.tell(news);
#pragma once

#include "PelloroCore/MacNotice.h"
#include "PelloroCore/NotificationInfo.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

struct PageNews {
    enum class Kind {
        mail, // the conversation has new mail
        read, // the conversation was read elsewhere
        open, // the page should open the conversation
    };

    // The page's answer to news.
    struct Opened {
        bool inPlace = false; // the page took the news and opened the conversation itself
        bool instant = false; // only passed on into the report of the opened notification

        bool operator==(const Opened&) const = default;

        // The answer whenever the page was not told.
        static const Opened notHere;

        // Reads the page script's result: "done" into `inPlace` and "instant" into `instant`; a member
        // that is missing or not a boolean, or a result that is not an object, counts as false.
        static Opened fromAnswer(const nlohmann::json& answer);
        // The same from the result as JSON text; text that is not JSON gives both false.
        static Opened fromAnswer(std::string_view answerJson);
    };

    // The most mail news made from one list of notices; every caller of `from` passes it.
    static constexpr std::int64_t readAheadLimit = 5;

    Kind kind = Kind::mail;
    std::optional<std::string> businessId; // absent for read news
    std::string threadId;

    bool operator==(const PageNews&) const = default;

    static std::string_view rawValue(Kind kind);

    // "kind", "threadId", and "businessId" only when there is one.
    std::map<std::string, std::string> json() const;

    // The page script's argument: {"news": [json(), ...]} in list order.
    static nlohmann::json scriptArgument(const std::vector<PageNews>& news);

    // The newest mail notice of each conversation, newest first, at most `limit` of them; then one read
    // news per conversation read (first-appearance order) that had no mail in the list, even mail the
    // limit cut off. Test notices give nothing. Mails at the same time have no defined order.
    static std::vector<PageNews> from(const std::vector<MacNotice>& notices, std::int64_t limit);

    // The news for a clicked notification, from the details stored with it: an open request when its
    // business and conversation are both named (not empty), else none.
    static std::optional<PageNews> open(const NotificationInfo& info);
};

inline constexpr PageNews::Opened PageNews::Opened::notHere{false, false};

} // namespace pelloro
