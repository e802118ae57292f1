// How the mail missed while the machine was asleep or offline is posted: one notification per
// conversation, or one summary when there are too many conversations for that to help.
//
//     auto plan = CatchUp::plan(freshMails, 5);
//     for (const auto& mail : plan.each) post(mail);
//     if (!plan.summary.empty()) postSummary(plan.summary);
#pragma once

#include "PelloroCore/MacNotice.h"

#include <cstdint>
#include <vector>

namespace pelloro::CatchUp {

// At most one of the two lists is non-empty.
struct Plan {
    std::vector<MacNotice::Mail> each;    // the newest mail of each conversation, newest first
    std::vector<MacNotice::Mail> summary; // every mail, newest first, when conversations exceed the limit

    bool operator==(const Plan&) const = default;
};

// Sorts newest first (mails at the same time keep their order) and keeps the newest mail of each
// conversation. More conversations than `limit`: the summary stands for every mail, several of one
// conversation included. Otherwise each kept mail is posted on its own.
Plan plan(const std::vector<MacNotice::Mail>& mails, std::int64_t limit);

} // namespace pelloro::CatchUp
