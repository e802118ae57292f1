/*
 * Checks the details kept with a notification: built from a mail, written to JSON, and read back
 * from stored JSON. Reading is forgiving, dropping members of the wrong type, while writing must
 * give back a well-formed stored text byte for byte.
 */
#include "PelloroCore/NotificationInfo.h"

#include <gtest/gtest.h>

using namespace pelloro;
using namespace std::chrono;
using nlohmann::json;

namespace {

// As the settings store holds them: a mail's notification, and the app's own notice that opens a page.
constexpr const char* storedMail =
    R"({"at":"2026-03-01T08:00:00.042Z","businessId":"b1","messageId":"m1","sender":"Ann Lee",)"
    R"("subject":"Lunch on Friday","threadId":"t1","url":"https://mail.example/inbox/t/t1"})";
// Stored texts are compared with dump(), so they must stay free of spaces and have their keys in
// alphabetical order, as nlohmann::json writes them.
constexpr const char* storedNotice = R"({"url":"https://mail.example/inbox"})";

} // namespace

TEST(NotificationInfo, AMailsDetailsAreAllItsTexts) {
    MacNotice::Mail mail;
    mail.id = "m1";
    // The 42 milliseconds must show up as .042 in the stored time.
    mail.at = Date{sys_days{year{2026} / 3 / 1}} + hours{8} + milliseconds{42};
    mail.businessId = "b1";
    mail.threadId = "t1";
    mail.subject = "Lunch on Friday";
    mail.from = MacNotice::Sender{"Ann Lee", "ann@example.com"};
    mail.url = boost::urls::url("https://mail.example/inbox/t/t1");
    EXPECT_EQ(NotificationInfo::of(mail).toJson().dump(), storedMail);

    // The two gaps differ: an empty subject stays an empty text, while a missing sender is filled
    // from senderName().
    mail.subject.clear();
    mail.from.reset();
    const auto info = NotificationInfo::of(mail);
    EXPECT_EQ(info.subject, "") << "an empty subject is still held";
    EXPECT_EQ(info.toJson()["sender"], mail.senderName());
}

// An unknown text member such as "later" and empty texts must survive, so nothing may be dropped
// or tidied on the way through.
TEST(NotificationInfo, TheStoredFormIsWrittenBackAsItCame) {
    for (const auto* stored : {storedMail, storedNotice, "{}", R"({"at":"","businessId":"","url":"x"})",
                               R"({"later":"kept","threadId":"t1"})"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(NotificationInfo::fromJson(json::parse(stored)).toJson().dump(), stored);
    }
}

TEST(NotificationInfo, ReadsWhatItCanOfADamagedForm) {
    struct Case {
        const char* stored;
        NotificationInfo info;
    };
    // Each bad member is lost alone: a numeric businessId does not cost the threadId beside it. A
    // form that is not an object gives empty details.
    const Case cases[] = {
        {R"({"threadId":"t1","businessId":7,"messageId":null,"url":["x"]})", {.threadId = "t1"}},
        {R"({"sender":{"name":"Ann"},"subject":"Hi","more":false})", {.subject = "Hi"}},
        {R"(["b1","t1"])", {}},
        {R"("t1")", {}},
        {"null", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotificationInfo::fromJson(json::parse(c.stored)), c.info) << c.stored;
    EXPECT_EQ(NotificationInfo{}.toJson(), json::object());
}

TEST(NotificationInfo, AnIdIsANonEmptyText) {
    EXPECT_EQ(NotificationInfo::id("t1"), "t1");
    EXPECT_EQ(NotificationInfo::id(""), std::nullopt);
    EXPECT_EQ(NotificationInfo::id(std::nullopt), std::nullopt);
}
