/*
 * Reduces a list of notices, or one clicked notification, to short messages for the page, and
 * reads the page's answer back. Building from notices takes two passes: the first gathers the
 * newest mail and the reads per conversation, the second sorts, cuts to the limit and appends the
 * reads that no mail outweighs. The results own their strings and do not depend on the notices
 * afterwards.
 */
#include "PelloroCore/PageNews.h"

#include "PelloroCore/JsonText.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace pelloro {

PageNews::Opened PageNews::Opened::fromAnswer(const nlohmann::json& answer) {
    if (!answer.is_object())
        return notHere;
    auto flag = [&](std::string_view key) {
        auto found = answer.find(key);
        // The type test guards get<bool>(), which throws on other types; {"done": 1} therefore
        // counts as false.
        return found != answer.end() && found->is_boolean() && found->get<bool>();
    };
    return {flag("done"), flag("instant")};
}

PageNews::Opened PageNews::Opened::fromAnswer(std::string_view answerJson) {
    const auto answer = JsonText::tryParse(answerJson);
    if (!answer)
        return notHere;
    return fromAnswer(*answer);
}

std::string_view PageNews::rawValue(Kind kind) {
    switch (kind) {
    case Kind::mail:
        return "mail";
    case Kind::read:
        return "read";
    case Kind::open:
        return "open";
    }
    return "mail";
}

std::map<std::string, std::string> PageNews::json() const {
    std::map<std::string, std::string> fields{{"kind", std::string(rawValue(kind))}, {"threadId", threadId}};
    if (businessId)
        fields.emplace("businessId", *businessId);
    return fields;
}

nlohmann::json PageNews::scriptArgument(const std::vector<PageNews>& news) {
    auto items = nlohmann::json::array();
    for (const auto& one : news)
        items.push_back(one.json());
    return {{"news", std::move(items)}};
}

std::vector<PageNews> PageNews::from(const std::vector<MacNotice>& notices, std::int64_t limit) {
    // The keys here and in the collections below are views into the notices' own strings, so
    // nothing is copied while grouping. This holds because the list is not changed during the
    // call.
    std::unordered_map<std::string_view, const MacNotice::Mail*> newest;
    std::vector<std::string_view> mailThreads; // first appearance order, so equal times come out stably
    std::vector<std::string_view> read;
    std::unordered_set<std::string_view> readSeen;
    for (const auto& notice : notices) {
        if (const auto* mail = notice.mail()) {
            // Of two mails at the same time the earlier in the list stays.
            auto [slot, inserted] = newest.try_emplace(mail->threadId, mail);
            if (inserted)
                mailThreads.push_back(mail->threadId);
            else if (slot->second->at < mail->at)
                slot->second = mail;
        } else if (const auto* readNotice = notice.read()) {
            if (readSeen.insert(readNotice->threadId).second)
                read.push_back(readNotice->threadId);
        }
    }

    std::vector<const MacNotice::Mail*> mails;
    mails.reserve(newest.size());
    for (auto thread : mailThreads)
        mails.push_back(newest.at(thread));
    // Sorting comes before the cut so that the limit drops the oldest conversations. With A at
    // 10:00 and 10:05, B at 10:02 and a limit of 1, only A's 10:05 mail is left.
    std::stable_sort(mails.begin(), mails.end(), [](auto* a, auto* b) { return a->at > b->at; });
    // A negative limit would turn into a huge number in the unsigned comparison below and so cut
    // nothing; as 0 it leaves no mail news.
    if (limit < 0)
        limit = 0;
    if (std::uint64_t(limit) < mails.size())
        mails.resize(size_t(limit));

    std::vector<PageNews> news;
    news.reserve(mails.size() + read.size());
    for (const auto* mail : mails)
        news.push_back({Kind::mail, mail->businessId, mail->threadId});
    // The check uses newest, which still holds the conversations the limit removed from mails.
    // Reads themselves are not limited.
    for (auto thread : read) {
        // New mail in the list outweighs the read, also when the limit left that mail's news out.
        if (!newest.contains(thread))
            news.push_back({Kind::read, std::nullopt, std::string(thread)});
    }
    return news;
}

std::optional<PageNews> PageNews::open(const NotificationInfo& info) {
    // An empty text counts as no id, so a notification holding only an address gives no open
    // request.
    const auto businessId = NotificationInfo::id(info.businessId);
    const auto threadId = NotificationInfo::id(info.threadId);
    if (!businessId || !threadId)
        return std::nullopt;
    return PageNews{Kind::open, *businessId, *threadId};
}

} // namespace pelloro
