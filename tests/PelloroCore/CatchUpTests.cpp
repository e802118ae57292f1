/*
 * Checks that a batch of mails is planned either as the newest mail of each conversation or as one
 * summary holding every mail. The number of distinct thread ids decides: up to the limit fills
 * each, above it fills summary, and the other list stays empty. Both lists run newest first, and
 * mails with equal times stay in input order. The table compares plans by mail id alone.
 */
#include "PelloroCore/CatchUp.h"

#include <gtest/gtest.h>

using namespace pelloro;
using namespace std::chrono;

namespace {

// Sets the id, thread and time, which are all the expected plans depend on. The minute counts from
// 10:00 on one fixed day, so a larger minute is a newer mail.
MacNotice::Mail mail(std::string id, std::string thread, int minute) {
    MacNotice::Mail mail;
    mail.id = std::move(id);
    mail.threadId = std::move(thread);
    mail.at = Date{sys_days{year{2026} / 3 / 1}} + hours{10} + minutes{minute};
    return mail;
}

std::vector<std::string> ids(const std::vector<MacNotice::Mail>& mails) {
    std::vector<std::string> result;
    for (const auto& one : mails)
        result.push_back(one.id);
    return result;
}

struct PlanCase {
    std::string name;
    std::vector<MacNotice::Mail> mails;
    std::int64_t limit;
    std::vector<std::string> each;
    std::vector<std::string> summary;
};

TEST(CatchUp, PlansEachOrSummary) {
    std::vector<MacNotice::Mail> six, five;
    for (int i = 0; i < 6; ++i)
        six.push_back(mail("m" + std::to_string(i), "t" + std::to_string(i), i));
    // Dropping m5 leaves five threads against a limit of 5, the largest batch that is still
    // planned one by one.
    five.assign(six.begin(), six.begin() + 5);
    std::vector<MacNotice::Mail> sevenInTwo;
    // Seven mails but two threads: the newest even index is 6 and the newest odd one 5, hence m6
    // and m5.
    for (int i = 0; i < 7; ++i)
        sevenInTwo.push_back(mail("m" + std::to_string(i), i % 2 ? "odd" : "even", i));

    const PlanCase cases[] = {
        {"no mails", {}, 5, {}, {}},
        {"six conversations over the limit", six, 5, {}, {"m5", "m4", "m3", "m2", "m1", "m0"}},
        {"five conversations", five, 5, {"m4", "m3", "m2", "m1", "m0"}, {}},
        {"newest of each conversation",
         {mail("a1", "a", 1), mail("a3", "a", 3), mail("b2", "b", 2), mail("a0", "a", 0)},
         5,
         {"a3", "b2"},
         {}},
        {"conversations count, not mails", sevenInTwo, 5, {"m6", "m5"}, {}},
        {"summary holds every mail of every conversation",
         {mail("a1", "a", 1), mail("a3", "a", 3), mail("b2", "b", 2)},
         1,
         {},
         {"a3", "b2", "a1"}},
        {"equal times keep their order",
         {mail("x", "x", 5), mail("y", "y", 5), mail("old", "o", 1), mail("z", "z", 5)},
         5,
         {"x", "y", "z", "old"},
         {}},
        {"equal times keep their order in the summary",
         {mail("x", "x", 5), mail("y", "y", 5), mail("z", "z", 5)},
         2,
         {},
         {"x", "y", "z"}},
        {"equal times within a conversation keep the first",
         {mail("first", "t", 5), mail("second", "t", 5)},
         5,
         {"first"},
         {}},
        {"limit 0", {mail("a", "a", 1)}, 0, {}, {"a"}},
        {"negative limit", {mail("a", "a", 1)}, -1, {}, {"a"}},
    };
    for (const auto& c : cases) {
        auto plan = CatchUp::plan(c.mails, c.limit);
        // Comparing vectors checks the order as well as the choice of mails.
        EXPECT_EQ(ids(plan.each), c.each) << c.name;
        EXPECT_EQ(ids(plan.summary), c.summary) << c.name;
    }
}

} // namespace
