// The desktop notifier on fakes: what a mail, read, test or missed notice posts, the responses to a
// click, Done, Mark as Read, Unsubscribe and Reply (inline and through the reply window) with their
// failure notices, the permission, the test request, and an action on a notification of an earlier
// launch.
#include "NotificationsFixture.h"
#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Notifications/DesktopNotifier.h"
#include "PelloroCore/ReplyHTML.h"
#include "Platform/View/ViewQuery.h"

#include <fstream>
#include <gmock/gmock.h>
#include <unistd.h>

namespace pelloro {
namespace {

using ::testing::ElementsAre;

// Runs the notifier against fakes and records what it opens. The model, settings, server and
// picture folder outlive the notifier, so a second make() in one test acts as the next launch.
// Server state that matters at the start, such as capabilities, has to be set before make().
class DesktopNotifierTest : public NotificationsFixture {
protected:
    DesktopNotifierTest() {
        char pattern[] = "/tmp/pelloro-pictures-XXXXXX";
        // mkdtemp fills in the X characters of the array itself and returns it, so the pattern
        // must be writable.
        folder = ::mkdtemp(pattern);
    }
    ~DesktopNotifierTest() override { std::filesystem::remove_all(folder); }

    // Replaces any notifier already there. The new one is built before the assignment destroys the
    // old one, so both exist for a moment; a test about a real relaunch resets the notifier first.
    // `otherServer` stands in for the fixture's server when a test needs one that answers
    // differently.
    void make(NotificationServer* otherServer = nullptr) {
        notifier = std::make_unique<DesktopNotifier>(DesktopNotifier::Services{
            .model = model,
            .queue = queue,
            .settings = settings,
            .reporter = reporter,
            .api = api,
            .server = otherServer ? *otherServer : server,
            .http = http,
            .drawing = drawing,
            .windows = windows,
            .base = base,
            .pictures = folder,
        });
        // Answers at once, so the report that follows an open is already there when the click
        // returns. The address, news and time are recorded in step: entry n of `openedAt` belongs
        // to entry n of `opened`.
        notifier->onOpen = [this](std::string address, std::optional<PageNews> news, UserTime time,
                                  Notifier::Answer done) {
            opened.emplace_back(std::move(address), std::move(news));
            openedAt.push_back(time);
            done({true, false});
        };
        settle();
    }
    // Like lastId(), needs at least one post, since back() of an empty vector is undefined.
    const DesktopNotification& last() const { return server.posted.back().notification; }
    std::uint32_t lastId() const { return server.posted.back().id; }
    // Looks the id up together with the server's present owner, because a restarted server may
    // give the same number again. Several tests dereference the result directly, so they may only
    // ask for a notification the app still holds.
    const PostedNotification* entry(std::uint32_t id) const {
        return notifier->posted().byId(id, server.owner());
    }
    void show(const MacNotice& notice) {
        notifier->show(notice);
        settle();
    }

    AppModel model;
    FakeNotificationServer server;
    FakePictureDrawing drawing;
    FakeScreenWindows windows;
    std::filesystem::path folder;
    // Declared after the model, the fakes and the folder it is given, so it is destroyed before
    // them.
    std::unique_ptr<DesktopNotifier> notifier;
    std::vector<std::pair<std::string, std::optional<PageNews>>> opened;
    std::vector<UserTime> openedAt;
};

TEST_F(DesktopNotifierTest, AMailBecomesOneNotificationWithItsTextsActionsAndPicture) {
    make();
    auto json = mailJson("m1");
    json["subject"] = "Q1 <b>numbers</b> & more";
    // The white space around the name must be gone from the summary, which joins sender and
    // business with a middle dot.
    json["business"] = "  Acme Corp ";
    json["badge"] = 4;
    show(MacNotice::decode(json));
    ASSERT_EQ(server.posted.size(), 1u);
    const auto& n = last();
    EXPECT_EQ(n.summary, "Ann Lee \u00B7 Acme Corp");
    EXPECT_EQ(n.body, "Q1 &lt;b&gt;numbers&lt;/b&gt; &amp; more\nShall we meet at noon?");
    // ElementsAre checks the order as well: the click's action first, then the buttons.
    EXPECT_THAT(n.actions, ElementsAre(std::pair<std::string, std::string>{"default", "Open"},
                                       std::pair<std::string, std::string>{"reply", "Reply"},
                                       std::pair<std::string, std::string>{"done", "Done"},
                                       std::pair<std::string, std::string>{"read", "Mark as Read"}));
    EXPECT_EQ(n.category, "email.arrived");
    EXPECT_EQ(n.soundName, "message-new-email");
    EXPECT_EQ(n.desktopEntry, "com.pelloro.mac");
    EXPECT_EQ(n.urgency, DesktopNotification::Urgency::normal);
    ASSERT_TRUE(n.imagePath);
    EXPECT_EQ(std::filesystem::path(*n.imagePath).parent_path(), folder);
    EXPECT_EQ(std::filesystem::path(*n.imagePath).filename(), Avatar::fileName("m1"));
    EXPECT_EQ(model.unread.get(), 4);
    EXPECT_TRUE(model.newMail.get());
    EXPECT_EQ(entry(lastId())->request, "message-m1");

    // The same mail again: the badge counts, nothing is posted.
    model.newMail.set(false);
    // Differs from the first badge, so the check below proves the count is taken even from a
    // notice dropped as already shown.
    json["badge"] = 2;
    show(MacNotice::decode(json));
    EXPECT_EQ(server.posted.size(), 1u);
    EXPECT_EQ(model.unread.get(), 2);
    EXPECT_FALSE(model.newMail.get());
}

TEST_F(DesktopNotifierTest, AtStartPicturesNoNotificationHoldsAreRemoved) {
    const auto write = [this](const std::string& name) {
        std::ofstream(folder / name) << "png";
        return folder / name;
    };
    const auto held = write(Avatar::fileName("m1"));
    const auto orphan = write(Avatar::fileName("m2"));
    // A leading dot and a random ending mark a picture not finished, as in ".name.Ab12Cd". The
    // clean-up has to know this form as well as the final name, yet leave a foreign file such as
    // notes.txt alone.
    const auto halfWritten = write("." + Avatar::fileName("m3") + ".Ab12Cd");
    const auto notOurs = write("notes.txt");
    // An earlier run's notification holds its picture until a server settles it; with no server yet
    // it is still on screen for all the app knows.
    PostedNotifications posted;
    posted.add({.request = "message-m1",
                .id = 4,
                .owner = server.owner(),
                .threadId = "t1",
                .picture = held.string()});
    // Must be stored before make(), because the notifier reads what earlier runs posted as it
    // starts.
    settings.setValue(SettingsKeys::postedNotifications.name, posted.toJson());
    server.running = false;
    make();
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(notOurs));
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_FALSE(std::filesystem::exists(halfWritten));
}

TEST_F(DesktopNotifierTest, WhenANotificationClosesEveryPictureNoNotificationHoldsGoes) {
    // The server's answers wait while `holding`, as a real server's come on a later turn.
    bool holding = false;
    std::vector<std::function<void()>> held;
    FakeNotificationServer slow([&](std::function<void()> work) {
        if (holding)
            held.push_back(std::move(work));
        else
            work();
    });
    make(&slow);
    show(mail("m1", "t1"));
    const auto first = slow.posted.back();
    ASSERT_TRUE(first.notification.imagePath);
    // Left by an earlier notifier whose post was never answered.
    const auto orphan = folder / Avatar::fileName("m0");
    // Written after make(), so the clean-up at the start cannot have taken it; only the one that
    // follows a closed notification can.
    std::ofstream(orphan) << "png";
    // From here the post of m2 goes unanswered: its picture is on disk, but the server has not yet
    // given it an id.
    holding = true;
    show(mail("m2", "t2"));
    ASSERT_TRUE(slow.posted.back().notification.imagePath);
    const std::filesystem::path posting = *slow.posted.back().notification.imagePath;
    ASSERT_TRUE(std::filesystem::exists(posting));

    // One dismissal decides about three files: the closed notification's picture and the orphan
    // go, the one still being posted stays.
    slow.dismiss(first.id);
    EXPECT_FALSE(std::filesystem::exists(*first.notification.imagePath));
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(posting)) << "a picture whose post is not answered yet is kept";

    // exchange empties the list before the loop, so work that queues more cannot change the vector
    // being walked.
    for (auto& work : std::exchange(held, {}))
        work();
    // With its post answered the picture belongs to a known notification, and goes when that one
    // is closed.
    slow.dismiss(slow.posted.back().id);
    EXPECT_FALSE(std::filesystem::exists(posting));
}

TEST_F(DesktopNotifierTest, SenderLabelsSubjectsAndUnsubscribe) {
    make();
    struct Case {
        nlohmann::json changes;
        std::string summary;
        std::string bodyStart;
    };
    // A blank name gives way to the trimmed address, a missing sender to a fixed text, and a blank
    // business adds no dot. The last name has 61 letters and is cut to 59 plus an ellipsis, which
    // makes 60 characters.
    const Case cases[] = {
        {{{"from", {{"name", "  "}, {"address", " ann@x.example "}}}}, "ann@x.example", "Lunch"},
        {{{"from", nullptr}}, "New message", "Lunch"},
        {{{"business", " \n"}}, "Ann Lee", "Lunch"},
        {{{"subject", " \n "}}, "Ann Lee", "(no subject)"},
        {{{"from", {{"name", std::string(61, 'n')}, {"address", "a@x"}}}},
         std::string(59, 'n') + "\u2026",
         "Lunch"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case needs its own mail id, since a mail already shown is not posted again.
        auto json = mailJson("c" + std::to_string(i++));
        // Replaces the whole value: a case that sets "from" has to give every part of the sender
        // it wants.
        for (const auto& [key, value] : c.changes.items())
            json[key] = value;
        show(MacNotice::decode(json));
        EXPECT_EQ(last().summary, c.summary);
        EXPECT_TRUE(last().body.starts_with(c.bodyStart)) << last().body;
    }
    auto json = mailJson("u1");
    json["unsubscribe"] = true;
    show(MacNotice::decode(json));
    // Comes after the usual buttons, and only for a mail that can be unsubscribed from.
    EXPECT_EQ(last().actions.back(), (std::pair<std::string, std::string>{"unsubscribe", "Unsubscribe"}));
}

TEST_F(DesktopNotifierTest, EachRealServersCapabilitiesShapeTheMailNotification) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const Pairs buttons{{"default", "Open"}, {"reply", "Reply"}, {"done", "Done"}, {"read", "Mark as Read"}};
    // Differs from `buttons` only in the key of the reply action, which asks the server for a text
    // field instead of a plain button.
    const Pairs inline_{
        {"default", "Open"}, {"inline-reply", "Reply"}, {"done", "Done"}, {"read", "Mark as Read"}};
    struct Case {
        const char* server;
        std::vector<std::string> capabilities;
        Pairs actions;
        std::string body;
        std::optional<std::string> sound;
    };
    // Only the three servers with buttons get the escaped text. The plain one gets the subject as
    // it is, because there "&amp;" would be shown letter by letter.
    const std::string escaped = "Q&amp;A &lt;today&gt;\nShall we meet at noon?";
    const Case cases[] = {
        {"GNOME Shell", FakeNotificationServer::gnomeShell(), buttons, escaped, "message-new-email"},
        {"KDE Plasma", FakeNotificationServer::kdePlasma(), inline_, escaped, std::nullopt},
        {"dunst", FakeNotificationServer::dunst(), buttons, escaped, std::nullopt},
        // No buttons that do nothing; the click is all there is.
        {"body only", FakeNotificationServer::bodyOnly(), Pairs{{"default", "Open"}},
         "Q&A <today>\nShall we meet at noon?", std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // Set before make(), since the notifier keeps what it learned at the start until the
        // server's owner changes.
        server.capabilityList = c.capabilities;
        make();
        // The memory of shown mails lies in the settings and survives each make(), so the ids must
        // differ from case to case.
        auto json = mailJson("cap" + std::to_string(n++));
        json["subject"] = "Q&A <today>";
        show(MacNotice::decode(json));
        EXPECT_EQ(last().actions, c.actions);
        EXPECT_EQ(last().body, c.body);
        EXPECT_EQ(last().soundName, c.sound);
        opened.clear();
        // Even the server without buttons must pass the click on, so the default action is offered
        // everywhere.
        server.invoke(lastId(), "default");
        EXPECT_EQ(opened.size(), 1u) << "a click opens the conversation";
    }
}

TEST_F(DesktopNotifierTest, CapabilitiesAreReadAgainWhenTheServersOwnerChanges) {
    server.capabilityList = FakeNotificationServer::dunst();
    make();
    EXPECT_FALSE(notifier->inlineReplies());
    // The new list takes effect through the restart on the next line, which gives the server
    // another owner.
    server.capabilityList = FakeNotificationServer::kdePlasma();
    server.restart();
    settle();
    EXPECT_TRUE(notifier->inlineReplies());
    show(mail("m1"));
    EXPECT_EQ(last().actions[1].first, "inline-reply");
    server.reply(lastId(), "Thanks");
    // Starting a draft proves that the reply signal of the new server is handled, not only that
    // its button is shown.
    EXPECT_EQ(lastBody("/api/businesses/b1/drafts"), (nlohmann::json{{"mode", "reply"}, {"parentId", "m1"}}));

    server.capabilityList = FakeNotificationServer::bodyOnly();
    server.restart();
    settle();
    show(mail("m2"));
    // Going back to a plain server must also take away the buttons, the inline reply and the
    // escaping learned before.
    EXPECT_EQ(last().actions.size(), 1u);
    EXPECT_EQ(last().body, "Lunch on Friday\nShall we meet at noon?");
}

TEST_F(DesktopNotifierTest, TheClickCarriesTheServersTimestampToTheWindowItOpens) {
    make();
    show(mail("m1"));
    const auto first = lastId();
    show(mail("m2", "t2"));
    struct Case {
        std::uint32_t id;
        std::string token;
        std::uint32_t eventTime;
    };
    // The digits after "_TIME" are the X event time, so "..._TIME987654" gives 987654. A token
    // without that part, or no token at all, gives 0.
    const Case cases[] = {
        {first, "gnome-shell-1234-host-pelloro-5_TIME987654", 987654},
        {lastId(), "", 0},
        // A Wayland token carries no X time.
        {first, "a1b2c3d4e5f6", 0},
    };
    for (const auto& c : cases) {
        server.invoke(c.id, "default", c.token);
        ASSERT_FALSE(openedAt.empty());
        EXPECT_EQ(openedAt.back().eventTime, c.eventTime) << c.token;
    }
    // A token for another notification does not pass to this one.
    server.onActivationToken(lastId(), "x_TIME55");
    // No token came for this notification. A result of 55 would mean that the other one's had been
    // used.
    server.invoke(first, "default");
    EXPECT_EQ(openedAt.back().eventTime, 0u);
}

TEST_F(DesktopNotifierTest,
       TheTestTheSummaryAndTheFailureNoticesCarryTheDefaultSoundWhereTheServerHasSounds) {
    // The second round runs on the same settings, so its six mails need ids of their own; the
    // letter g or d at the end provides them.
    for (const auto& can : {FakeNotificationServer::gnomeShell(), FakeNotificationServer::dunst()}) {
        const bool sounds = std::ranges::find(can, "sound") != can.end();
        server.capabilityList = can;
        make();
        show(MacNotice::decode({{"kind", "test"}, {"title", "T"}, {"body", "B"}}));
        EXPECT_EQ(last().soundName, sounds ? std::optional<std::string>("message-new-email") : std::nullopt);
        std::vector<MacNotice> six;
        for (int i = 0; i < 6; ++i)
            six.push_back(mail("snd" + std::to_string(i) + (sounds ? "g" : "d"), "u" + std::to_string(i)));
        // Six conversations are one more than are posted singly, so a summary comes out.
        notifier->showMissed(six);
        settle();
        EXPECT_EQ(last().summary, "6 new messages while you were away");
        EXPECT_EQ(last().soundName, sounds ? std::optional<std::string>("message-new-email") : std::nullopt);
        notifier->sendTest(std::nullopt);
        ASSERT_TRUE(answer("/api/me/push-devices/test", 500));
        EXPECT_EQ(last().summary, "The test notification didn't go");
        // A failure has its own sound name, not the one for new mail.
        EXPECT_EQ(last().soundName, sounds ? std::optional<std::string>("dialog-warning") : std::nullopt);
    }
}

TEST_F(DesktopNotifierTest, ANoticeTheServerDidNotTakeIsNotRememberedAndComesInTheNextCatchUp) {
    server.running = false;
    make();
    // With no server at all the permission reads as denied, not as a question still open.
    EXPECT_EQ(model.notificationPermission.get(), AppModel::Permission::denied);
    show(mail("m1"));
    EXPECT_TRUE(server.posted.empty());
    // The key may not have been written at all; an empty text then counts as not remembered.
    EXPECT_EQ(settings.get<std::string>(SettingsKeys::shownNotices.name).value_or("").find("m1"),
              std::string::npos);

    // A server appears.
    server.restart();
    settle();
    // The server's return only reopens the question; it does not count as a grant.
    EXPECT_EQ(model.notificationPermission.get(), AppModel::Permission::notAsked);
    // The mail can be posted now only because the failed attempt was not remembered as shown.
    notifier->showMissed({mail("m1")});
    settle();
    ASSERT_EQ(server.posted.size(), 1u);
    EXPECT_NE(settings.get<std::string>(SettingsKeys::shownNotices.name).value_or("").find("m1"),
              std::string::npos);
}

TEST_F(DesktopNotifierTest, AKillDuringABurstLeavesOnlyThePostsTheServerTookRememberedAsShown) {
    std::vector<std::function<void()>> answers;
    // Holds back every answer of the server, so the test decides which posts the app hears about.
    server = FakeNotificationServer([&](std::function<void()> work) { answers.push_back(std::move(work)); });
    make();
    // Answers what the notifier asked while starting, so that the list holds nothing but posts
    // afterwards.
    for (auto& answerNow : answers)
        answerNow();
    answers.clear();
    for (int i = 0; i < 60; ++i)
        show(mail("b" + std::to_string(i), "t" + std::to_string(i)));
    ASSERT_EQ(answers.size(), 60u);
    // The server took 25 of them before the kill; the app heard of those alone.
    for (std::size_t i = 0; i < 25; ++i)
        answers[i]();
    // Destroyed without a call to quitting(), as in a kill: what counts is what had been saved by
    // then.
    notifier.reset();
    const auto stored = ShownNotices::restore(settings.get<std::string>(SettingsKeys::shownNotices.name));
    // An id is remembered when the server's answer arrives, not when the post is sent, so 25
    // answers out of 60 posts leave b0 to b24 in that order.
    ASSERT_EQ(stored.ids.size(), 25u);
    EXPECT_EQ(stored.ids.front(), "b0");
    EXPECT_EQ(stored.ids.back(), "b24");
}

TEST_F(DesktopNotifierTest, WhileThePanelIsVisibleItPostsQuietlyAndLeavesNewMail) {
    make();
    model.panelVisible.set(true);
    show(mail("m1"));
    // The notification is still posted, but without sound and with low urgency.
    EXPECT_TRUE(last().silent);
    EXPECT_EQ(last().soundName, std::nullopt);
    EXPECT_EQ(last().urgency, DesktopNotification::Urgency::low);
    EXPECT_FALSE(model.newMail.get());
}

TEST_F(DesktopNotifierTest, MissedNoticesArePostedPerConversationOrSummed) {
    make();
    std::vector<MacNotice> five;
    // Gives five conversations two mails each. The a mails run backwards, a0 at 08:04 down to a4
    // at 08:00, and each b mail is from 07:00, so the a mail is the newest of its conversation.
    for (int i = 0; i < 5; ++i) {
        five.push_back(mail("a" + std::to_string(i), "t" + std::to_string(i),
                            "2026-03-01T08:0" + std::to_string(4 - i) + ":00Z"));
        five.push_back(mail("b" + std::to_string(i), "t" + std::to_string(i), "2026-03-01T07:00:00Z"));
    }
    five.push_back(MacNotice::decode({{"kind", "read"}, {"threadId", "t0"}, {"badge", 99}}));
    notifier->showMissed(five);
    settle();
    ASSERT_EQ(server.posted.size(), 5u);
    std::vector<std::string> order;
    for (const auto& post : server.posted)
        order.push_back(entry(post.id)->request);
    // One post per conversation, for its newest mail, oldest first: a4 from 08:00 leads and a0
    // from 08:04 ends.
    EXPECT_THAT(order, ElementsAre("message-a4", "message-a3", "message-a2", "message-a1", "message-a0"));
    EXPECT_NE(model.unread.get(), 99) << "read notices in a catch-up are skipped";
    EXPECT_EQ(reports.names(), std::vector<std::string>{"notifications caught up"});
    // Counts the ten missed mails, not the five posts, and leaves out the read notice.
    EXPECT_EQ(*reports.events()[0].props.at("count").number(), 10);

    std::vector<MacNotice> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(mail("s" + std::to_string(i), "u" + std::to_string(i)));
    reports.forget();
    notifier->showMissed(six);
    settle();
    // Six conversations add a single summary to the five posts from before.
    ASSERT_EQ(server.posted.size(), 6u);
    EXPECT_EQ(last().summary, "6 new messages while you were away");
    // All six mails have the same sender, who is named once.
    EXPECT_EQ(last().body, "Ann Lee. Open your inbox to read them.");
    EXPECT_TRUE(*reports.events()[0].props.at("summed").boolean());

    // All known now: nothing posted or reported.
    reports.forget();
    // Mails covered by a summary count as shown too, though none had a notification of its own.
    notifier->showMissed(six);
    settle();
    EXPECT_EQ(server.posted.size(), 6u);
    EXPECT_TRUE(reports.names().empty());
}

TEST_F(DesktopNotifierTest, AReadNoticeClosesItsConversationAndATestNoticePostsTheFixedTexts) {
    make();
    show(mail("m1", "t1"));
    show(mail("m2", "t1"));
    show(mail("m3", "t2"));
    // Both mails of the conversation, in the order posted; the read notice has to close the pair
    // and leave t2 alone.
    const auto t1 = std::vector<std::uint32_t>{server.posted[0].id, server.posted[1].id};
    show(MacNotice::decode({{"kind", "read"}, {"threadId", "t1"}, {"badge", 1}}));
    EXPECT_EQ(server.closed, t1);
    EXPECT_EQ(model.unread.get(), 1);
    // Counts the files in the folder: of three pictures, only that of m3 is left.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "the closed notifications' pictures are gone";

    // Brings a title, a body and an address of its own, none of which may reach the notification's
    // texts.
    show(MacNotice::decode(
        {{"kind", "test"}, {"title", "T"}, {"body", "B"}, {"url", std::string(base) + "/x"}}));
    EXPECT_EQ(last().summary, "Pelloro");
    EXPECT_EQ(last().body, "Notifications are on. New mail will show up here.");
    EXPECT_THAT(last().actions, ElementsAre(std::pair<std::string, std::string>{"default", "Open"}));
    // The prefix keeps a test apart from a mail, whose request begins with "message-".
    EXPECT_TRUE(entry(lastId())->request.starts_with("test-"));
}

TEST_F(DesktopNotifierTest, ActionsCallTheServiceAndCloseTheConversation) {
    struct Case {
        std::string action;
        bool closes;
        bool through;
    };
    // Unsubscribe leaves its notification up, so it has to stay last: the next make() would close
    // it as left from an earlier run, which adds to `closed`.
    for (const auto& c :
         {Case{"done", true, false}, Case{"read", true, true}, Case{"unsubscribe", false, false}}) {
        server.closed.clear();
        make();
        show(mail("m-" + c.action, "t-" + c.action));
        reports.forget();
        server.invoke(lastId(), c.action);
        nlohmann::json body{{"action", c.action}, {"messageId", "m-" + c.action}};
        // Only "read" sends a time along with the message id.
        if (c.through)
            body["through"] = "2026-03-01T08:00:00.000Z";
        EXPECT_EQ(lastBody("/api/businesses/b1/threads/t-" + c.action + "/notification-action"), body);
        ASSERT_TRUE(answer("/notification-action", 200, R"({"unread":7})"));
        // The unread count comes from the service's answer and is not worked out here.
        EXPECT_EQ(model.unread.get(), 7);
        // Checked after the answer, since a notification closes only once the action has
        // succeeded; the next test shows it staying up after a failure.
        EXPECT_EQ(server.closed.size(), c.closes ? 1u : 0u) << c.action;
        EXPECT_EQ(reports.names(), std::vector<std::string>{"notification action"});
    }
}

TEST_F(DesktopNotifierTest, AFailedActionPostsWhatDidNotHappen) {
    make();
    show(mail("m1"));
    server.invoke(lastId(), "read");
    ASSERT_TRUE(answer("/notification-action", 500));
    EXPECT_EQ(last().summary, "Couldn\u2019t mark it as read");
    EXPECT_EQ(last().body, "Lunch on Friday is still unread. Check your connection and try again.");
    // The failure notice leads to the same conversation, so the user can do there what the button
    // could not.
    EXPECT_EQ(entry(lastId())->info.url, std::string(base) + "/inbox/t/t1");
    EXPECT_TRUE(server.closed.empty());
    EXPECT_EQ(reports.names().back(), "notification action failed");
}

TEST_F(DesktopNotifierTest, AnInlineReplyCreatesFillsAndSendsADraft) {
    // Added before make(), which is when the notifier reads the list.
    server.capabilityList.push_back("inline-reply");
    make();
    show(mail("m1"));
    EXPECT_EQ(last().actions[1], (std::pair<std::string, std::string>{"inline-reply", "Reply"}));
    EXPECT_EQ(last().replyPlaceholder, "Reply to Ann");
    // Sets off three requests in a row: start a draft, fill it, send it. Each goes out only when
    // the one before has been answered, so the answers below must come in this order.
    server.reply(lastId(), "  Thanks!\nSee you  ");
    EXPECT_EQ(lastBody("/api/businesses/b1/drafts"), (nlohmann::json{{"mode", "reply"}, {"parentId", "m1"}}));
    ASSERT_TRUE(answer("/api/businesses/b1/drafts", 200,
                       R"({"draft":{"id":"d7","html":"<blockquote>q</blockquote>"}})"));
    // The text is trimmed, each line becomes a paragraph, and the quote the service put into the
    // draft follows behind.
    EXPECT_EQ(lastBody("/drafts/d7"),
              (nlohmann::json{{"html", "<p>Thanks!</p><p>See you</p><blockquote>q</blockquote>"}}));
    ASSERT_TRUE(answer("/drafts/d7", 200));
    ASSERT_TRUE(answer("/drafts/d7/send", 200));
    // The conversation closes after the send has been answered, not when the user replies.
    EXPECT_EQ(server.closed.size(), 1u);
    EXPECT_EQ(reports.names().back(), "notification reply sent");

    // Only white space: nothing is sent.
    const auto sent = http.sent().size();
    show(mail("m2"));
    server.reply(lastId(), " \n\t ");
    settle();
    EXPECT_EQ(http.sent().size(), sent);
}

TEST_F(DesktopNotifierTest, AReplyIsADraftOnlyWhenTheDraftHoldsTheText) {
    server.capabilityList.push_back("inline-reply");
    make();
    // Failed at sending: the draft holds the text.
    show(mail("m1"));
    server.reply(lastId(), "Thanks");
    ASSERT_TRUE(answer("/drafts", 200, R"({"draft":{"id":"d1","html":""}})"));
    ASSERT_TRUE(answer("/drafts/d1", 200));
    // The fill was answered with 200, so the service has the text and the notice may call it a
    // draft.
    ASSERT_TRUE(answer("/send", 503));
    EXPECT_EQ(last().summary, "Reply to Ann Lee wasn\u2019t sent");
    EXPECT_EQ(last().body, "It\u2019s saved as a draft. Open it to send it again.");
    EXPECT_TRUE(windows.made.empty());
    // Failed at filling: the text is not in a draft; the reply window opens again with the text.
    show(mail("m2"));
    server.reply(lastId(), "Thanks again");
    ASSERT_TRUE(answer("/drafts", 200, R"({"draft":{"id":"d2","html":""}})"));
    ASSERT_TRUE(fail("/drafts/d2"));
    EXPECT_EQ(last().body.find("saved as a draft"), std::string::npos);
    ASSERT_EQ(windows.made.size(), 1u);
    EXPECT_TRUE(windows.made[0]->visible());
    // The window is opened with the text already in it, since no other copy of the reply exists.
    EXPECT_EQ(notifier->replyWindow()->draft().text, "Thanks again");
    EXPECT_EQ(reports.names().back(), "notification reply failed");
}

// A draft started but not filled stays on the service: the user is told it is there and empty, and
// sending again from the window fills and sends that draft instead of starting another. A draft the
// service no longer has is not counted on.
TEST_F(DesktopNotifierTest, AReplyNotFilledSaysItsDraftIsEmptyAndSendingAgainUsesIt) {
    struct Case {
        std::string name;
        // Called once the draft exists, to end the request that fills it in this case's way.
        std::function<bool()> failFill;
        std::string body;
        std::string retriedDraft;
    };
    // A lost connection and a 500 leave the draft d1 to be used again. A 404 says it is gone, so
    // sending again has to start d2, and the notice must not promise an empty draft.
    const Case cases[] = {
        {"no connection", [this] { return fail("/drafts/d1"); },
         "Your text wasn\u2019t saved, only an empty draft. Check your connection and send it again.", "d1"},
        {"refused", [this] { return answer("/drafts/d1", 500); },
         "Your text wasn\u2019t saved, only an empty draft. Check your connection and send it again.", "d1"},
        {"draft gone", [this] { return answer("/drafts/d1", 404); },
         "Nothing was saved. Check your connection and try again.", "d2"},
    };
    server.capabilityList.push_back("inline-reply");
    make();
    const auto draftsStarted = [this] {
        settle();
        // Matches only requests that start a draft: filling one goes to an address that ends in
        // its id, such as "/drafts/d1".
        return std::ranges::count_if(http.sent(), [](const auto& sent) {
            return sent.request.method == "POST" && sent.request.url.ends_with("/drafts");
        });
    };
    int mailNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(mail("m" + std::to_string(++mailNumber)));
        server.reply(lastId(), "Thanks");
        ASSERT_TRUE(answer("/drafts", 200, R"({"draft":{"id":"d1","html":"<p>quoted</p>"}})"));
        ASSERT_TRUE(c.failFill());
        EXPECT_EQ(last().summary, "Reply to Ann Lee wasn\u2019t sent");
        EXPECT_EQ(last().body, c.body);
        ASSERT_NE(notifier->replyWindow(), nullptr);
        EXPECT_EQ(notifier->replyWindow()->draft().text, "Thanks");

        // Counted before the press, because the requests of earlier cases are still in the list.
        const auto started = draftsStarted();
        auto& window = *windows.made.back();
        view::findButton(view::resolve(window.tree(), {}), "Send")->press();
        if (c.retriedDraft == "d1") {
            EXPECT_EQ(draftsStarted(), started) << "no second draft is started";
        } else {
            EXPECT_EQ(draftsStarted(), started + 1);
            ASSERT_TRUE(answer("/drafts", 200, R"({"draft":{"id":"d2","html":"<p>quoted</p>"}})"));
        }
        // For d1 no new answer brings the quote again, so the notifier must have kept it from the
        // first one. Without it the second fill would drop the quoted mail.
        EXPECT_EQ(lastBody("/drafts/" + c.retriedDraft),
                  (nlohmann::json{{"html", ReplyHTML::compose("Thanks", "<p>quoted</p>")}}));
        ASSERT_TRUE(answer("/drafts/" + c.retriedDraft, 200));
        ASSERT_TRUE(answer("/drafts/" + c.retriedDraft + "/send", 200));
        EXPECT_EQ(reports.names().back(), "notification reply sent");
    }
}

TEST_F(DesktopNotifierTest, WithoutInlineRepliesReplyOpensTheWindowWhoseSendGoesTheSameWay) {
    make();
    show(mail("m1"));
    server.invoke(lastId(), "reply");
    ASSERT_EQ(windows.made.size(), 1u);
    auto& window = *windows.made[0];
    EXPECT_TRUE(window.visible());
    const auto tree = view::resolve(window.tree(), {});
    EXPECT_TRUE(view::findText(tree, "Reply to Ann Lee"));
    EXPECT_TRUE(view::findText(tree, "Lunch on Friday"));
    // Exactly one field, so the text typed below can only go into the reply.
    const auto fields = view::all<view::TextField>(tree);
    ASSERT_EQ(fields.size(), 1u);
    fields[0]->changed("On my way");
    // The tree is resolved anew after typing, since the one above was built from the empty reply.
    ASSERT_TRUE(view::findButton(view::resolve(window.tree(), {}), "Send"));
    view::findButton(view::resolve(window.tree(), {}), "Send")->press();
    // The window closes on the press, before the service has answered anything.
    EXPECT_FALSE(window.visible());
    EXPECT_EQ(lastBody("/drafts"), (nlohmann::json{{"mode", "reply"}, {"parentId", "m1"}}));
}

TEST_F(DesktopNotifierTest, AClickOpensTheConversationThroughTheDelegate) {
    make();
    show(mail("m1"));
    server.invoke(lastId(), "default");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, std::string(base) + "/inbox/t/t1");
    ASSERT_TRUE(opened[0].second);
    // The page is told to open the conversation in addition to being given the address.
    EXPECT_EQ(opened[0].second->kind, PageNews::Kind::open);
    EXPECT_EQ(reports.names().back(), "notification opened");
    // Follows from the answer the fixture's onOpen gives, whose first value is true.
    EXPECT_TRUE(*reports.events().back().props.at("inPlace").boolean());
    // A notification the app does not know, or another client's id, does nothing.
    server.invoke(999, "default");
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DesktopNotifierTest, NotificationsOfAnEarlierRunAreClosedRatherThanLeftWithButtonsThatDoNothing) {
    struct Case {
        const char* name;
        bool quits;          // else the app is killed
        bool serverRestarts; // while the app was away
        bool closedAtLaunch;
    };
    // After a kill the next launch closes what is left, but not if the server restarted, because
    // its ids then mean nothing. After a proper quit there is nothing left to close.
    const Case cases[] = {
        {"killed, same server", false, false, true},
        {"killed, server restarted", false, true, false},
        {"quit", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server = FakeNotificationServer();
        // Removing both keys makes each case begin as a first run; otherwise m1 would count as
        // already shown.
        settings.remove(SettingsKeys::postedNotifications.name);
        settings.remove(SettingsKeys::shownNotices.name);
        make();
        show(mail("m1", "t1"));
        const auto shown = lastId();
        show(mail("m2", "t2"));
        // A dismissed notification must be forgotten, so neither the quit nor the next launch
        // closes it again.
        server.dismiss(lastId());
        if (c.quits) {
            notifier->quitting();
            EXPECT_THAT(server.closed, ElementsAre(shown))
                << "closed as the app quits; the dismissed one stays gone";
            // The close requests have to be flushed, or the process could end before they leave
            // it.
            EXPECT_GT(server.flushed, 0);
        }
        notifier.reset();
        server.reconnect();
        if (c.serverRestarts)
            server.restart();
        // The server's list goes on growing and may hold what the quit closed, so only entries
        // from here on belong to the launch.
        const auto closedBefore = static_cast<std::ptrdiff_t>(server.closed.size());
        make();
        const std::vector<std::uint32_t> closedAtLaunch(server.closed.begin() + closedBefore,
                                                        server.closed.end());
        EXPECT_EQ(closedAtLaunch,
                  c.closedAtLaunch ? std::vector<std::uint32_t>{shown} : std::vector<std::uint32_t>{});
        EXPECT_EQ(server.posted.size(), 2u) << "nothing comes back";
        // In all three cases the old entries are dropped, whether or not there was something to
        // close.
        EXPECT_TRUE(notifier->posted().entries().empty());
        // The shown-notice memory came along: the same mail is not posted again.
        show(mail("m1", "t1"));
        EXPECT_EQ(server.posted.size(), 2u);
    }
}

TEST_F(DesktopNotifierTest, AnIdIsUsedOnlyWithTheServerOwnerThatIssuedIt) {
    server.broadcasts = true;
    make();
    show(mail("m1", "t1"));
    const auto ours = lastId();
    // The server restarts and numbers from 1 again: another program's notification takes our old id.
    server.restart();
    // Lets the post below come from another connection, as another program's would; it is set back
    // right after.
    ++server.connection;
    server.notify({.summary = "Another program", .body = ""}, [](NotificationServer::Posted) {});
    --server.connection;
    // The rest of the test means something only if the foreign notification really has the old
    // number.
    ASSERT_EQ(lastId(), ours);

    show(MacNotice::decode({{"kind", "read"}, {"threadId", "t1"}}));
    EXPECT_TRUE(server.closed.empty()) << "the read notice leaves the other program's notification alone";
    server.invoke(ours, "default");
    EXPECT_TRUE(opened.empty()) << "a click on it opens nothing here";

    // Stored without the owner, as before owners were kept: read, its ids unused, the rest intact.
    notifier.reset();
    // Written after the old notifier is gone, so that it cannot store its own list over this one.
    // The entry has no owner, so its id cannot be matched to the running server.
    settings.setValue(SettingsKeys::postedNotifications.name,
                      nlohmann::json::array({{{"request", "message-m1"},
                                              {"id", ours},
                                              {"threadId", "t1"},
                                              {"info", {{"url", std::string(base) + "/inbox/t/t1"}}}}}));
    make();
    EXPECT_TRUE(server.closed.empty());
    server.invoke(ours, "default");
    EXPECT_TRUE(opened.empty());
    show(mail("m1", "t1"));
    // The two posts are the first mail and the other program's; the mail shown again adds none.
    EXPECT_EQ(server.posted.size(), 2u) << "the shown-notice memory is untouched";
}

TEST_F(DesktopNotifierTest, PermissionFollowsTheServerAndTheWelcomeIsPostedOnce) {
    server.running = false;
    make();
    EXPECT_EQ(model.notificationPermission.get(), AppModel::Permission::denied)
        << "no server: the desktop's no";
    // Asking without a server ends in a refusal and a report, and the permission stays as it was.
    notifier->requestPermission([] {});
    EXPECT_EQ(reports.names().back(), "notifications refused");
    EXPECT_EQ(model.notificationPermission.get(), AppModel::Permission::denied);
    EXPECT_TRUE(server.posted.empty());

    server.running = true;
    // Puts the server's answers on the queue instead of giving them inside the call, which is what
    // lets two requests overlap.
    FakeNotificationServer::Poster later = [this](std::function<void()> work) {
        queue.post(std::move(work));
    };
    // Two overlapping requests: the answers both come after both asked.
    server = FakeNotificationServer(later);
    make();
    settle();
    notifier->requestPermission([] {});
    // Asked before the first request is answered, so both find the permission not yet granted. The
    // welcome must therefore be decided when an answer arrives, or it would be posted twice.
    notifier->requestPermission([] {});
    settle();
    EXPECT_EQ(model.notificationPermission.get(), AppModel::Permission::allowed);
    ASSERT_EQ(server.posted.size(), 1u);
    EXPECT_EQ(last().summary, "Pelloro");
    notifier->requestPermission([] {});
    settle();
    EXPECT_EQ(server.posted.size(), 1u) << "only the first grant welcomes";
}

TEST_F(DesktopNotifierTest, TheTestRequestAndItsFailures) {
    make();
    struct Case {
        std::optional<std::string> device;
        int status;
        std::vector<std::string> reported;
        std::optional<std::string> notice;
    };
    // Success is reported without a notice, a missing sign-in gives a notice without a report, and
    // any other failure gives both.
    const Case cases[] = {
        {"d1", 200, {"test notification asked"}, std::nullopt},
        {std::nullopt, 401, {}, "Sign in to Pelloro first"},
        {"d1", 500, {"test notification failed"}, "The test notification didn't go"},
    };
    for (const auto& c : cases) {
        const auto posted = server.posted.size();
        reports.forget();
        notifier->sendTest(c.device);
        // Without a device id the body is an empty object, not one with a null in it.
        const auto expected = c.device ? nlohmann::json{{"deviceId", *c.device}} : nlohmann::json::object();
        EXPECT_EQ(lastBody("/api/me/push-devices/test"), expected);
        ASSERT_TRUE(answer("/api/me/push-devices/test", c.status));
        EXPECT_EQ(reports.names(), c.reported);
        EXPECT_EQ(server.posted.size(), posted + (c.notice ? 1 : 0));
        if (c.notice) {
            EXPECT_EQ(last().summary, *c.notice);
        }
    }
    // Left from the last case: the notice names the status the service answered with.
    EXPECT_EQ(last().body, "Pelloro answered 500.");
}

TEST_F(DesktopNotifierTest, WithoutAServerTheFailureIsReported) {
    make();
    // Set after make(), so the server is there and known, and only the post itself fails.
    server.refuse = true;
    show(mail("m1"));
    EXPECT_EQ(reports.names().back(), "notification not shown");
    EXPECT_EQ(*reports.events().back().props.at("kind").string(), "mail");
    // The picture is written before the post, so a refused post has to remove it again.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 0);
}

} // namespace
} // namespace pelloro
