/*
 * Keeps the posted notifications in one vector, in the order they were added. Everything that goes
 * in, entries read back from JSON included, passes through `add`, which keeps requests unique,
 * keeps each id unique within its owner and holds the list to `capacity`. The lookups answer
 * pointers into that vector, good only until the next change; the `take` methods hand the entries
 * themselves to the caller.
 */
#include "Pelloro/Notifications/PostedNotifications.h"

#include <algorithm>
#include <utility>

namespace pelloro {

// One new entry can push out two old ones. With request "a" at id 5 and "b" at id 7, both from one
// owner, adding "a" at id 7 answers both. The new entry goes to the end, so a request posted again
// counts as the newest.
std::vector<PostedNotification> PostedNotifications::add(PostedNotification entry) {
    std::vector<PostedNotification> out;
    std::erase_if(entries_, [&](const PostedNotification& old) {
        if (old.request != entry.request && (old.id != entry.id || old.owner != entry.owner))
            return false;
        // Copied, not moved: a predicate of `erase_if` must leave the elements as they are.
        out.push_back(old);
        return true;
    });
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity) {
        out.push_back(std::move(entries_.front()));
        entries_.erase(entries_.begin());
    }
    return out;
}

const PostedNotification* PostedNotifications::byRequest(std::string_view request) const {
    const auto found = std::ranges::find(entries_, request, &PostedNotification::request);
    return found == entries_.end() ? nullptr : &*found;
}

namespace {

// Holds only a view of `owner`, so the predicate must not outlive the call it is made in. The test
// for an empty owner keeps entries without an owner from matching each other.
auto issuedBy(std::uint32_t id, std::string_view owner) {
    return [id, owner](const PostedNotification& entry) {
        return !owner.empty() && entry.id == id && entry.owner == owner;
    };
}

} // namespace

const PostedNotification* PostedNotifications::byId(std::uint32_t id, std::string_view owner) const {
    const auto found = std::ranges::find_if(entries_, issuedBy(id, owner));
    return found == entries_.end() ? nullptr : &*found;
}

std::vector<PostedNotification> PostedNotifications::takeThread(std::string_view threadId) {
    std::vector<PostedNotification> out;
    std::erase_if(entries_, [&](const PostedNotification& entry) {
        // Entries without a conversation never match, so an empty `threadId` takes nothing instead
        // of sweeping up all of them.
        if (entry.threadId.empty() || entry.threadId != threadId)
            return false;
        out.push_back(entry);
        return true;
    });
    return out;
}

std::optional<PostedNotification> PostedNotifications::take(std::uint32_t id, std::string_view owner) {
    const auto found = std::ranges::find_if(entries_, issuedBy(id, owner));
    if (found == entries_.end())
        return std::nullopt;
    // Moved out first, because erasing invalidates `found`.
    auto entry = std::move(*found);
    entries_.erase(found);
    return entry;
}

std::vector<PostedNotification> PostedNotifications::takeAll() {
    return std::exchange(entries_, {});
}

nlohmann::json PostedNotifications::toJson() const {
    auto list = nlohmann::json::array();
    for (const auto& entry : entries_) {
        nlohmann::json item{{"request", entry.request},
                            {"id", entry.id},
                            {"owner", entry.owner},
                            {"threadId", entry.threadId},
                            {"info", entry.info.toJson()}};
        // The key is left out when there is no picture, and `fromJson` reads a missing key back as
        // none.
        if (entry.picture)
            item["picture"] = *entry.picture;
        list.push_back(std::move(item));
    }
    return list;
}

PostedNotifications PostedNotifications::fromJson(const nlohmann::json& json) {
    PostedNotifications posted;
    if (!json.is_array())
        return posted;
    for (const auto& item : json) {
        if (!item.is_object())
            continue;
        const auto request = item.find("request");
        const auto id = item.find("id");
        const auto thread = item.find("threadId");
        const auto info = item.find("info");
        // Negative and fractional ids are skipped, and so is 4294967296, which would otherwise
        // wrap to 0 when narrowed to 32 bits.
        if (request == item.end() || !request->is_string() || id == item.end() || !id->is_number_unsigned() ||
            id->get<std::uint64_t>() > UINT32_MAX || thread == item.end() || !thread->is_string() ||
            info == item.end() || !info->is_object())
            continue;
        PostedNotification entry{
            request->get<std::string>(), id->get<std::uint32_t>(),          std::string(),
            thread->get<std::string>(),  NotificationInfo::fromJson(*info), std::nullopt};
        if (const auto owner = item.find("owner"); owner != item.end() && owner->is_string())
            entry.owner = owner->get<std::string>();
        if (const auto picture = item.find("picture"); picture != item.end() && picture->is_string())
            entry.picture = picture->get<std::string>();
        // Going through `add` bounds a stored list that is too long or holds duplicates: the later
        // entries win.
        posted.add(std::move(entry));
    }
    return posted;
}

} // namespace pelloro
