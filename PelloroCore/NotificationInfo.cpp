/*
 * Converts a notification's details between the struct and a JSON object of texts. One table pairs
 * each JSON key with the struct member that holds it, and both directions go through that table,
 * so writing and reading cannot disagree on a name. Keys outside the table travel through the
 * others map.
 */
#include "PelloroCore/NotificationInfo.h"

#include <array>
#include <string_view>
#include <utility>

namespace pelloro {
namespace {

using Detail = std::optional<std::string> NotificationInfo::*;

struct Named {
    std::string_view key;
    Detail detail;
};

// A new detail needs a row here as well as a member; without it toJson() would drop the value and
// fromJson() would file its text under others.
constexpr std::array<Named, 7> details{{
    {"url", &NotificationInfo::url},
    {"businessId", &NotificationInfo::businessId},
    {"threadId", &NotificationInfo::threadId},
    {"messageId", &NotificationInfo::messageId},
    {"at", &NotificationInfo::at},
    {"sender", &NotificationInfo::sender},
    {"subject", &NotificationInfo::subject},
}};

Detail detailNamed(std::string_view key) {
    for (const auto& named : details)
        if (named.key == key)
            return named.detail;
    // A null member pointer tests false, which is how fromJson() recognizes a key outside the
    // table.
    return nullptr;
}

} // namespace

NotificationInfo NotificationInfo::of(const MacNotice::Mail& mail) {
    NotificationInfo info;
    info.url = std::string(mail.url.buffer());
    info.businessId = mail.businessId;
    info.threadId = mail.threadId;
    info.messageId = mail.id;
    info.at = InternetDate::formatWithFractions(mail.at);
    info.sender = mail.senderName();
    info.subject = mail.subject;
    return info;
}

std::optional<std::string> NotificationInfo::id(const std::optional<std::string>& detail) {
    return detail && !detail->empty() ? detail : std::nullopt;
}

nlohmann::json NotificationInfo::toJson() const {
    auto json = nlohmann::json::object();
    // Others go in first so that a named detail overwrites an entry that happens to use the same
    // key.
    for (const auto& [key, text] : others)
        json[key] = text;
    for (const auto& named : details)
        if (const auto& text = this->*named.detail)
            json[std::string(named.key)] = *text;
    return json;
}

NotificationInfo NotificationInfo::fromJson(const nlohmann::json& json) {
    NotificationInfo info;
    if (!json.is_object())
        return info;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string())
            continue;
        if (const auto detail = detailNamed(key))
            info.*detail = value.get<std::string>();
        else
            info.others.emplace(key, value.get<std::string>());
    }
    return info;
}

} // namespace pelloro
