// The app's notifications on the desktop's notification server: new mail with the sender's picture
// and the buttons Reply, Done and Mark as Read (or Unsubscribe), read notices that close their
// conversation's notifications, the test notification, the catch-up summary, the failure notices, and
// what the user does with each: a click opens the conversation, Reply sends through the service's
// drafts, the other buttons call its notification-action API.
//
//   auto notifier = std::make_unique<DesktopNotifier>(services);
//   notifier->onOpen = ...;          // the app delegate opens a clicked conversation
//   notifier->show(notice);          // from the device registration
//
// Linux has no permission prompt: notifications are "allowed" while a notification server answers on
// the session bus once the app has asked (`SettingsKeys::notificationsAsked`), "not
// asked" while one answers and the app has not asked, and "denied" while none answers; the first grant
// posts the welcome notice once, however many requests overlap.
//
// The server is taken as it is, and read again whenever its owner changes: without "actions" a
// notification has no buttons (a click still opens it where the server allows), without "body-markup"
// its body is plain text, without "sound" it names no sound.
//
// A notice counts as shown once the server took its notification: until then it is only on its way
// (not posted twice, not stored), and one the server refused, or that a crash caught on its way, can
// come again in a catch-up.
//
// A server sends the clicks on a notification only to the connection that posted it, so the
// notifications of an earlier run would have buttons that do nothing: they are closed at quit, and
// those a crash left are closed at the next launch, when the same server still shows them.
//
// Where the server offers inline replies, Reply is a text field in the notification; elsewhere it
// opens a small reply window of the app's own. A reply that failed before its draft held the text says
// so and opens that window again with the text; only a reply whose draft holds it is "saved as a draft".
// A draft started but not filled is said to be left empty, and sending again from the window fills it.
//
// While the panel is visible or full screen is in front, notifications are posted without sound and
// with low urgency (the desktop has no "list only").
//
// Threading: main thread.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Notifications/Avatar.h"
#include "Pelloro/Notifications/NotificationText.h"
#include "Pelloro/Notifications/Notifier.h"
#include "Pelloro/Notifications/PostedNotifications.h"
#include "Pelloro/Notifications/ReplyWindow.h"
#include "Pelloro/Services/API.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Services/ServiceAnswers.h"
#include "PelloroCore/NotificationInfo.h"
#include "PelloroCore/ShownNotices.h"
#include "Platform/MainQueue.h"
#include "Platform/NotificationServer.h"
#include "Platform/ScreenWindow.h"
#include "Platform/SettingsStore.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelloro {

class DesktopNotifier final : public Notifier {
public:
    struct Services {
        AppModel& model;
        MainQueue& queue;
        SettingsStore& settings;
        Reporter& reporter;
        API& api;
        NotificationServer& server;
        HttpClient& http;
        const PictureDrawing& drawing;
        ScreenWindows& windows;
        // The service's base address, no trailing "/".
        std::string base;
        // Where the sender pictures go; none: no pictures.
        std::optional<std::filesystem::path> pictures;
        // The desktop entry the server may take the app's name and icon from.
        std::string desktopEntry = "com.pelloro.mac";
    };

    static constexpr std::string_view welcomeTitle = "Pelloro";
    static constexpr std::string_view welcomeBody = "Notifications are on. New mail will show up here.";
    static constexpr std::int64_t catchUpLimit = 5;

    explicit DesktopNotifier(Services services);
    ~DesktopNotifier() override;

    void show(const MacNotice& notice) override;
    void showMissed(const std::vector<MacNotice>& notices) override;
    void requestPermission(std::function<void()> done) override;
    void refreshPermission(std::function<void()> done) override;
    void sendTest(std::optional<std::string> deviceId) override;
    void quitting() override;

    // Closes every notification of the conversation, those of earlier launches included.
    void clear(const std::string& threadId);

    // The body markup's special characters escaped.
    static std::string escaped(std::string_view text);
    // The title, subtitle and preview of a mail notification.
    struct MailTexts {
        std::string title;
        std::string subtitle;
        std::string body;
        friend bool operator==(const MailTexts&, const MailTexts&) = default;
    };
    static MailTexts texts(const MacNotice::Mail& mail);

    // What the server offers, as the notifier uses it.
    struct Abilities {
        bool actions = true;
        bool markup = true;
        bool inlineReply = false;
        bool sound = false;
        friend bool operator==(const Abilities&, const Abilities&) = default;
    };
    static Abilities abilities(const std::vector<std::string>& capabilities);
    // The window system's timestamp in an activation token: an X startup id ends in "_TIME" and the
    // X server time of the click; 0 for a token without one (a Wayland token).
    static std::uint32_t eventTime(std::string_view token);

    const PostedNotifications& posted() const { return posted_; }
    bool inlineReplies() const { return can_.inlineReply; }
    ReplyWindow* replyWindow() const { return replyWindow_.get(); }

private:
    enum class Kind { mail, test, catchUp, trouble };
    struct Post {
        std::string request;
        std::string threadId;
        NotificationInfo info;
        DesktopNotification notification;
        Kind kind = Kind::mail;
        // The notices that count as shown once the server takes this notification.
        std::vector<std::string> notices{};
    };

    bool known(const std::string& noticeId) const;
    void posting(const std::vector<std::string>& noticeIds);
    void post(MacNotice::Mail mail, std::vector<std::string> notices);
    // Reply (in the notification where the server can), Done, and Mark as Read or Unsubscribe.
    void buttons(DesktopNotification& notification, const MacNotice::Mail& mail) const;
    void add(Post post, std::optional<std::string> picture);
    // `text` as the server reads a body.
    std::string bodyText(std::string_view text) const;
    void simple(std::string requestPrefix, Kind kind, std::string title, std::string body,
                std::optional<std::string> url, std::vector<std::string> notices = {});
    void tell(NotificationText::Texts texts, std::optional<std::string> url);
    bool quiet() const;
    AppModel::Permission permission(bool serverAnswers) const;
    void saveShown();
    void savePosted();
    void forget(const std::vector<PostedNotification>& entries);
    void ownerChanged();
    void closeAll(const std::vector<PostedNotification>& entries);
    void sweepPictures();

    void actionInvoked(std::uint32_t id, const std::string& action);
    void replied(std::uint32_t id, const std::string& text);
    void closed(std::uint32_t id);
    void open(const NotificationInfo& info, UserTime time);
    void act(NotificationText::Action action, const NotificationInfo& info);
    using RequestSlot = std::list<API::Task>::iterator;
    // One reply on its way through its steps (start a draft, fill it, send it), in one request slot.
    struct Reply {
        RequestSlot slot;
        std::string business;
        NotificationInfo info;
        std::string typed;
        std::string text;
    };
    // What the service holds of a reply that failed.
    enum class ReplyKept { nothing, emptyDraft, draft };
    // `kept`: a draft an earlier attempt started but could not fill, filled and sent now instead.
    void reply(std::string text, const NotificationInfo& info,
               std::optional<DraftAnswer> kept = std::nullopt);
    // The steps, each on the answer to the one before: the draft made, filled with the text, sent.
    void draftMade(Reply step, API::Result<DraftAnswer> draft);
    void fillReply(Reply step, DraftAnswer draft);
    void filled(Reply step, DraftAnswer draft, API::Result<Empty> result);
    void sendReply(Reply step, const std::string& draftId);
    void sent(Reply step, API::Result<std::string> result);
    void release(RequestSlot slot);
    void replyFailed(const Reply& step, const API::Error& error, ReplyKept kept,
                     std::optional<DraftAnswer> draft);
    void openReplyWindow(const NotificationInfo& info, std::string text,
                         std::optional<DraftAnswer> kept = std::nullopt);

    Services services_;
    Avatar avatar_;
    ShownNotices shown_;
    // The notices whose notifications are on their way to the server.
    std::set<std::string> posting_;
    PostedNotifications posted_;
    // What an earlier run left, until the server's owner is known.
    PostedNotifications earlier_;
    Abilities can_;
    // The last activation token and the notification it came for.
    std::optional<std::pair<std::uint32_t, std::string>> token_;
    std::unique_ptr<ReplyWindow> replyWindow_;
    // The pictures of notifications sent to the server and not yet answered.
    std::multiset<std::string> unsettled_;
    // The service requests under way; each slot goes when its request ends.
    std::list<API::Task> requests_;

    WeakPtrFactory<DesktopNotifier> weak_{this}; // last
};

} // namespace pelloro
