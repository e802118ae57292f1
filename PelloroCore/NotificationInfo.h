// The details a posted notification keeps about what it shows, so that a click or a button can act
// on it later (in this run or, read back from the settings store, in the next): where it opens, the
// mail's business, conversation and message, when the mail came, and who sent it about what. A mail
// notification holds all of them; the app's own notices (the test, the catch-up summary, a failure)
// hold at most the address they open.
//
// Stored as a JSON object of texts, a member for each detail held:
// {"url", "businessId", "threadId", "messageId", "at", "sender", "subject"}.
//
//     entry.info = NotificationInfo::of(mail);
//     stored["info"] = entry.info.toJson();
//     if (auto thread = NotificationInfo::id(info.threadId)) clear(*thread);
//
// Plain value; safe to use from any thread.
#pragma once

#include "PelloroCore/MacNotice.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pelloro {

struct NotificationInfo {
    std::optional<std::string> url{}; // the conversation (or page) a click opens
    std::optional<std::string> businessId{};
    std::optional<std::string> threadId{};
    std::optional<std::string> messageId{};
    std::optional<std::string> at{};     // when the mail came, as an internet date with fractions
    std::optional<std::string> sender{}; // as the notification names them
    std::optional<std::string> subject{};
    // Texts under other names in a stored form, written back as they came: a later version's
    // details survive a run of this one.
    std::map<std::string, std::string> others{};

    bool operator==(const NotificationInfo&) const = default;

    // The details of a mail's notification.
    static NotificationInfo of(const MacNotice::Mail& mail);

    // A detail that names something: a text that is not empty, else none.
    static std::optional<std::string> id(const std::optional<std::string>& detail);

    nlohmann::json toJson() const;
    // Reads the stored form: members that are not texts are left out, and anything that is not an
    // object reads as no details at all.
    static NotificationInfo fromJson(const nlohmann::json& json);
};

} // namespace pelloro
