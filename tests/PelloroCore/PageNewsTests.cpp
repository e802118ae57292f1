/*
 * Checks the short news items made for the page from notices, and the page's replies.
 * PageNews::from condenses a list of notices into mail news followed by read news, and
 * scriptArgument wraps the result as JSON under "news". PageNews::open takes the other route, from
 * one notification's stored details to a single item, and Opened::fromAnswer reads what the page
 * said about it. Small builders make the notices and the expected items, so that a case shows just
 * the thread, time and business that matter to it.
 */
#include "PelloroCore/PageNews.h"

#include <gtest/gtest.h>

using namespace pelloro;
using namespace std::chrono;
using nlohmann::json;

namespace {

Date at(int hour, int minute) {
    return Date{sys_days{year{2026} / 3 / 1}} + hours{hour} + minutes{minute};
}

// Builds a mail notice whose id joins thread, time and business, so mails differing in one of them
// get different ids.
MacNotice mail(std::string thread, Date when, std::string business = "b") {
    MacNotice::Mail mail;
    // The id must be put together before the moves below, which leave thread and business
    // unspecified.
    mail.id = thread + "@" + InternetDate::format(when) + business;
    mail.at = when;
    mail.businessId = std::move(business);
    mail.threadId = std::move(thread);
    return {mail};
}

MacNotice read(std::string thread) {
    return {MacNotice::Read{std::move(thread), std::nullopt}};
}

PageNews mailNews(std::string thread, std::string business = "b") {
    return {PageNews::Kind::mail, std::move(business), std::move(thread)};
}

// Read news names no business, so the expected item holds none.
PageNews readNews(std::string thread) {
    return {PageNews::Kind::read, std::nullopt, std::move(thread)};
}

struct FromCase {
    std::string name;
    std::vector<MacNotice> notices;
    std::int64_t limit;
    std::vector<PageNews> news;
};

// Conversations are grouped by thread id alone: mails of "t" from b0, b5 and b2 give one item,
// with the business of the newest. Equal times keep the mail that came first. Mail news is sorted
// newest first, and read news follows in the order in which each thread was first read, without
// repeats.
TEST(PageNews, FromNotices) {
    MacNotice test{MacNotice::Test{"T", "B", std::nullopt, std::nullopt}};
    // The limit cuts mail news, not read news. A read is dropped when its thread has mail among
    // the notices, even if the limit removed that mail: with limit 0, mail for t and reads of t
    // and u leave just the read of u. A negative limit acts like 0 here and keeps no mail.
    const FromCase cases[] = {
        {"nothing", {}, 5, {}},
        {"a test notice alone", {test}, 5, {}},
        {"newest mail of a conversation wins",
         {mail("t", at(10, 0), "b0"), mail("t", at(10, 5), "b5"), mail("t", at(10, 2), "b2")},
         5,
         {mailNews("t", "b5")}},
        {"first of two at the same time",
         {mail("t", at(10, 0), "first"), mail("t", at(10, 0), "second")},
         5,
         {mailNews("t", "first")}},
        {"newest conversation first",
         {mail("old", at(9, 0)), mail("new", at(11, 0)), mail("mid", at(10, 0))},
         5,
         {mailNews("new"), mailNews("mid"), mailNews("old")}},
        {"mail comes before read whatever the order",
         {read("r"), test, mail("m", at(10, 0))},
         5,
         {mailNews("m"), readNews("r")}},
        {"read of a conversation with mail is dropped",
         {read("t"), mail("t", at(10, 0))},
         5,
         {mailNews("t")}},
        {"two reads of one conversation give one news",
         {read("x"), read("y"), read("x")},
         5,
         {readNews("x"), readNews("y")}},
        {"limit 0 keeps no mail but still hides its reads",
         {mail("t", at(10, 0)), read("t"), read("u")},
         0,
         {readNews("u")}},
        {"negative limit", {mail("t", at(10, 0))}, -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageNews::from(c.notices, c.limit), c.news) << c.name;
}

// Mails t0 to t6 arrive at 10:00 to 10:06. The five newest, t6 down to t2, are kept, so this also
// pins readAheadLimit at five.
TEST(PageNews, LimitKeepsTheNewestConversations) {
    std::vector<MacNotice> notices;
    for (int i = 0; i < 7; ++i)
        notices.push_back(mail("t" + std::to_string(i), at(10, i)));
    notices.push_back(read("t1")); // cut off by the limit, still has mail
    notices.push_back(read("other"));
    EXPECT_EQ(PageNews::from(notices, PageNews::readAheadLimit),
              (std::vector<PageNews>{mailNews("t6"), mailNews("t5"), mailNews("t4"), mailNews("t3"),
                                     mailNews("t2"), readNews("other")}));
}

TEST(PageNews, JsonForThePage) {
    EXPECT_EQ(mailNews("t", "b").json(),
              (std::map<std::string, std::string>{{"kind", "mail"}, {"businessId", "b"}, {"threadId", "t"}}));
    // Without a business the key is left out, not written as an empty text.
    EXPECT_EQ(readNews("t").json(),
              (std::map<std::string, std::string>{{"kind", "read"}, {"threadId", "t"}}));
    EXPECT_EQ(PageNews::scriptArgument({mailNews("t", "b"), readNews("r")}),
              json::parse(R"({"news":[{"kind":"mail","businessId":"b","threadId":"t"},
                                      {"kind":"read","threadId":"r"}]})"));
    // No news still gives an object with an empty list, so the page finds "news" in either case.
    EXPECT_EQ(PageNews::scriptArgument({}), json::parse(R"({"news":[]})"));
}

struct OpenCase {
    const char* userInfo;
    std::optional<PageNews> news;
};

// An item to open needs a non-empty business and a non-empty thread. A member of the wrong type is
// already dropped by NotificationInfo::fromJson, so a threadId of 7 ends up the same as a missing
// one.
TEST(PageNews, OpenFromANotificationsDetails) {
    const OpenCase cases[] = {
        {R"({"businessId":"b","threadId":"t","url":"https://x/"})", PageNews{PageNews::Kind::open, "b", "t"}},
        {R"({"businessId":"","threadId":"t"})", std::nullopt},
        {R"({"businessId":"b","threadId":""})", std::nullopt},
        {R"({"threadId":"t"})", std::nullopt},
        {R"({"businessId":"b","threadId":7})", std::nullopt},
        {R"({"businessId":null,"threadId":"t"})", std::nullopt},
        {R"(["b","t"])", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageNews::open(NotificationInfo::fromJson(json::parse(c.userInfo))), c.news) << c.userInfo;
}

struct AnswerCase {
    const char* answer;
    PageNews::Opened opened;
};

// Each flag is set by the JSON value true alone, not by "true" or 1, and the two are read
// independently. Text that does not parse clears both: 1e400 is too large for a double, so even
// the "done":true before it is lost.
TEST(PageNews, ReadsThePagesAnswer) {
    const AnswerCase cases[] = {
        {R"({"done":true})", {true, false}},
        {R"({"done":true,"instant":true})", {true, true}},
        {R"({"done":false,"instant":true})", {false, true}},
        {R"({"done":"true","instant":1})", {false, false}},
        {R"({"Done":true})", {false, false}},
        {R"("done")", {false, false}},
        {R"([true,true])", {false, false}},
        {"null", {false, false}},
        {"", {false, false}},
        {"{\"done\":tru", {false, false}},
        {R"({"done":true,"instant":1e400})", {false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageNews::Opened::fromAnswer(std::string_view(c.answer)), c.opened) << c.answer;
    EXPECT_EQ(PageNews::Opened::notHere, (PageNews::Opened{false, false}));
}

} // namespace
