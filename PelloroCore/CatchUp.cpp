/*
 * Sorts a copy of the mails, picks the first one met of each thread, and returns either those
 * picks or the whole sorted list.
 */
#include "PelloroCore/CatchUp.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace pelloro::CatchUp {

Plan plan(const std::vector<MacNotice::Mail>& mails, std::int64_t limit) {
    auto sorted = mails;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.at > b.at; });

    std::vector<const MacNotice::Mail*> newest;
    // The keys are views into `sorted`, whose mails must stay unchanged while the set is in use.
    std::unordered_set<std::string_view> threads;
    for (const auto& mail : sorted) {
        if (threads.insert(mail.threadId).second)
            newest.push_back(&mail);
    }

    Plan result;
    // The count that matters is that of conversations, not of mails.
    if (limit < 0 || std::uint64_t(limit) < newest.size()) {
        // With a limit of 5, six threads end here and five do not; a negative limit always does.
        result.summary = std::move(sorted);
        return result;
    }
    result.each.reserve(newest.size());
    for (const auto* mail : newest)
        result.each.push_back(*mail);
    return result;
}

} // namespace pelloro::CatchUp
