// The notifications the app has posted and the desktop may still show: the app's request id ("message-"
// and the mail id, "test-" and a UUID, ...), the server's id and the owner that issued it, the
// conversation, the values a response needs (the notification's user info) and its picture. Kept in
// the settings store under `SettingsKeys::postedNotifications`, so the next launch can close what an earlier
// one left on screen; bounded like the shown-notice memory, the oldest rolling off.
//
// A server id means something only to the owner that issued it (another owner numbers from 1 again):
// lookups by id name the owner, and an entry without one (stored before owners were kept) matches
// none.
//
//   auto evicted = posted.add({.request = "message-42", .id = 17, .owner = owner, .threadId = "t9"});
//   if (const auto* entry = posted.byId(17, server.owner())) respond(entry->info);
//
// Plain value; main thread in practice.
#pragma once

#include "PelloroCore/NotificationInfo.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

struct PostedNotification {
    std::string request;
    std::uint32_t id = 0;
    // The server's owner that issued `id`; empty: unknown, so `id` is never used.
    std::string owner;
    std::string threadId;
    NotificationInfo info{};
    std::optional<std::string> picture;

    friend bool operator==(const PostedNotification&, const PostedNotification&) = default;
};

class PostedNotifications {
public:
    static constexpr std::size_t capacity = 300;

    // Adds `entry`, replacing any of the same request or of the same server id from the same owner;
    // answers what fell out (replaced or rolled off), whose pictures may go.
    std::vector<PostedNotification> add(PostedNotification entry);
    const PostedNotification* byRequest(std::string_view request) const;
    // None for an empty owner.
    const PostedNotification* byId(std::uint32_t id, std::string_view owner) const;
    // Removes and answers every entry of the conversation.
    std::vector<PostedNotification> takeThread(std::string_view threadId);
    // Removes and answers the entry with this server id from this owner.
    std::optional<PostedNotification> take(std::uint32_t id, std::string_view owner);
    // Removes and answers every entry, oldest first.
    std::vector<PostedNotification> takeAll();

    const std::vector<PostedNotification>& entries() const { return entries_; }

    nlohmann::json toJson() const;
    // Entries that cannot be read are left out; anything that is not a list reads as empty. An entry
    // without an owner reads with none.
    static PostedNotifications fromJson(const nlohmann::json& json);

private:
    std::vector<PostedNotification> entries_; // oldest first
};

} // namespace pelloro
