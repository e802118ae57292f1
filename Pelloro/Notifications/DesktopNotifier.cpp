/*
 * Shows mail, test, catch-up and trouble notices through the desktop's notification server and
 * carries out what the user does with them. A mail passes through `post`, which waits for its
 * picture, and then `add`; the other kinds reach `add` through `simple`. The server's answer to
 * `add` is where a notice is remembered as shown and its id recorded in `posted_`. Clicks, buttons
 * and replies are matched by that id and the present owner, and lead to the page, a service call
 * or the reply window. Shown notices and posted entries are saved in the settings, so a later run
 * can recognise the first and close the second.
 */
#include "Pelloro/Notifications/DesktopNotifier.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Services/RandomUuid.h"
#include "Pelloro/Services/ServiceAnswers.h"
#include "PelloroCore/CatchUp.h"
#include "PelloroCore/PageNews.h"
#include "PelloroCore/ReplyHTML.h"
#include "Platform/Log.h"

#include <charconv>
#include <utility>

namespace pelloro {
namespace {

using NotificationText::Action;

constexpr std::string_view mailCategory = "email.arrived";
// Names of the freedesktop sound theme.
constexpr std::string_view mailSound = "message-new-email";
constexpr std::string_view troubleSound = "dialog-warning";

std::string_view kindName(int kind) {
    // Indexed by a `Kind` cast to int, so the order here must follow that enum, and a new kind
    // needs its name added.
    static constexpr std::string_view names[] = {"mail", "test", "catch-up", "trouble"};
    return names[kind];
}

// The fresh UUID makes each request unlike the ones before, so these notifications do not replace
// one another, whereas a mail's request is built from its id and can.
std::string newRequest(std::string_view prefix) {
    return std::string(prefix) + newUuid(Uuid::Letters::upper);
}

} // namespace

// `avatar_` is built from the member `services_`, since the parameter has been moved from by then;
// `services_` must therefore stay declared before it. The stored lists are read before
// `ownerChanged` runs, because that call settles the earlier entries and sweeps every picture no
// list holds.
DesktopNotifier::DesktopNotifier(Services services)
    : services_(std::move(services)), avatar_({.queue = services_.queue,
                                               .http = services_.http,
                                               .drawing = services_.drawing,
                                               .reporter = services_.reporter,
                                               .folder = services_.pictures}) {
    if (const auto stored = SettingsKeys::shownNotices.read(services_.settings))
        shown_ = ShownNotices::restore(*stored);
    if (const auto stored = SettingsKeys::postedNotifications.read(services_.settings))
        earlier_ = PostedNotifications::fromJson(*stored);
    services_.server.onAction = bindWeak(weak_.get(), &DesktopNotifier::actionInvoked);
    services_.server.onReplied = bindWeak(weak_.get(), &DesktopNotifier::replied);
    services_.server.onClosed = bindWeak(weak_.get(), &DesktopNotifier::closed);
    services_.server.onActivationToken =
        weakly(weak_.get(), [](DesktopNotifier& self, std::uint32_t id, std::string token) {
            // Waits here for the click it belongs to; a newer token takes the place of an unused
            // one.
            self.token_.emplace(id, std::move(token));
        });
    services_.server.onOwnerChanged = bindWeak(weak_.get(), &DesktopNotifier::ownerChanged);
    ownerChanged();
}

// Inline reply is itself offered as an action, so it needs both capabilities. A server answering
// just `actions` and `sound` gets buttons and a sound name, but unescaped text and a Reply button
// that opens a window.
DesktopNotifier::Abilities DesktopNotifier::abilities(const std::vector<std::string>& capabilities) {
    auto has = [&](std::string_view name) {
        return std::ranges::find(capabilities, name) != capabilities.end();
    };
    return {.actions = has("actions"),
            .markup = has("body-markup"),
            .inlineReply = has("actions") && has("inline-reply"),
            .sound = has("sound")};
}

// Another owner: the ids of the one before name other notifications now, and what the server can do
// may have changed. The first owner known also settles what an earlier run left.
void DesktopNotifier::ownerChanged() {
    const auto owner = services_.server.owner();
    std::vector<PostedNotification> gone;
    for (auto& entry : posted_.takeAll()) {
        // If the owner changes from `:1.20` to `:1.45`, entries issued under `:1.20` end up in
        // `gone`, while those already under `:1.45` are put back.
        if (entry.owner == owner)
            posted_.add(std::move(entry));
        else
            gone.push_back(std::move(entry));
    }
    // While there is no server the earlier run's entries stay in `earlier_`, and `savePosted`
    // writes them out again, so they can still be settled when one appears.
    if (!owner.empty()) {
        auto left = earlier_.takeAll();
        closeAll(left);
        gone.insert(gone.end(), left.begin(), left.end());
    }
    // Must follow the loop that puts entries back, since `forget` looks in `posted_` to see
    // whether a picture is still in use.
    forget(gone);
    savePosted();
    // An empty answer is no server's, whose posts fail anyway: what was known stays.
    services_.server.capabilities(
        weakly(weak_.get(), [](DesktopNotifier& self, std::vector<std::string> can) {
            if (!can.empty())
                self.can_ = abilities(can);
        }));
    refreshPermission([] {});
    sweepPictures();
}

// Closes what the present owner issued; another owner's ids are not ours to close.
void DesktopNotifier::closeAll(const std::vector<PostedNotification>& entries) {
    const auto owner = services_.server.owner();
    // The empty check matters when no server runs: an entry recorded without an owner would
    // otherwise match.
    for (const auto& entry : entries)
        if (!owner.empty() && entry.owner == owner)
            services_.server.close(entry.id);
}

void DesktopNotifier::quitting() {
    // Taking the entries out first lets `forget` delete their pictures, as it keeps those whose
    // request is still posted.
    const auto entries = posted_.takeAll();
    closeAll(entries);
    forget(entries);
    savePosted();
    services_.server.flush();
}

// The server's callbacks hold the notifier weakly: once it is gone they do nothing, and a newer
// notifier's callbacks are left as they are.
DesktopNotifier::~DesktopNotifier() = default;

std::string DesktopNotifier::escaped(std::string_view text) {
    return ReplyHTML::escaped(text);
}

// Builds the three texts, with a fallback where one would be blank. A sender whose name is only
// spaces is shown by address, and one with neither as "New message". The name "Ann Lee" with the
// business "Studio" gives the title "Ann Lee · Studio", each part cut on its own so that a long
// name cannot push the business out.
DesktopNotifier::MailTexts DesktopNotifier::texts(const MacNotice::Mail& mail) {
    using NotificationText::cut;
    using NotificationText::trimmed;
    std::string label;
    if (mail.from) {
        label = trimmed(mail.from->name);
        if (label.empty())
            label = trimmed(mail.from->address);
    }
    if (label.empty())
        label = "New message";
    auto title = cut(label, 60);
    if (mail.business) {
        if (const auto business = trimmed(*mail.business); !business.empty())
            title += " \u00B7 " + cut(business, 40);
    }
    auto subtitle = cut(mail.subject, 120);
    if (subtitle.empty())
        subtitle = "(no subject)";
    return {std::move(title), std::move(subtitle), cut(mail.preview, 180)};
}

// --- Showing -----------------------------------------------------------------------------------------

void DesktopNotifier::show(const MacNotice& notice) {
    // A notice that carries no count leaves the unread number as it was.
    auto badge = [this](const std::optional<std::int64_t>& count) {
        if (count)
            services_.model.unread.set(*count);
    };
    if (const auto* mail = notice.mail()) {
        // Set before the check for known notices, so a repeated notice still brings the count up
        // to date.
        badge(mail->badge);
        if (known(mail->id))
            return;
        // Marked at once, because the picture and the server's answer come on later turns and the
        // same notice may arrive again in between.
        posting({mail->id});
        if (!services_.model.panelVisible.get() && !services_.model.fullScreenInFront.get())
            services_.model.newMail.set(true);
        post(*mail, {mail->id});
    } else if (const auto* read = notice.read()) {
        badge(read->badge);
        clear(read->threadId);
    } else if (const auto* test = notice.test()) {
        // The texts are the fixed welcome ones, whatever the notice itself carries.
        simple("test-", Kind::test, std::string(welcomeTitle), std::string(welcomeBody),
               test->url ? std::optional<std::string>(std::string(test->url->buffer())) : std::nullopt);
    }
}

// Shows what arrived while nobody was listening, without flooding the desktop: a limited set of
// mails one by one and the rest in one summary. Read and test notices in the list are skipped, and
// a mail that is listed twice or already known is taken once or not at all. Where several mails
// carry a count, the last one in the list stands.
void DesktopNotifier::showMissed(const std::vector<MacNotice>& notices) {
    std::vector<MacNotice::Mail> fresh;
    for (const auto& notice : notices) {
        const auto* mail = notice.mail();
        if (!mail)
            continue;
        if (mail->badge)
            services_.model.unread.set(*mail->badge);
        if (!known(mail->id) && std::ranges::find(fresh, mail->id, &MacNotice::Mail::id) == fresh.end())
            fresh.push_back(*mail);
    }
    if (fresh.empty())
        return;
    std::vector<std::string> freshIds;
    for (const auto& mail : fresh)
        freshIds.push_back(mail.id);
    // The whole batch is marked before the first post, including the mails that will appear only
    // in the summary.
    posting(freshIds);
    if (!services_.model.panelVisible.get() && !services_.model.fullScreenInFront.get())
        services_.model.newMail.set(true);
    const auto plan = CatchUp::plan(fresh, catchUpLimit);
    // Walked from the back, so the plan's first mail is handed to `post` last.
    for (auto mail = plan.each.rbegin(); mail != plan.each.rend(); ++mail) {
        // The conversation's other fresh notices are shown with its newest.
        std::vector<std::string> shownWith;
        // The mail itself matches too, so its own id is in the list. With m1 and m2 in one
        // conversation and m2 posted, both ids are remembered once m2 is shown.
        for (const auto& other : fresh)
            if (other.threadId == mail->threadId)
                shownWith.push_back(other.id);
        post(*mail, std::move(shownWith));
    }
    if (!plan.summary.empty()) {
        std::vector<std::string> senders;
        std::vector<std::string> summed;
        for (const auto& mail : plan.summary) {
            senders.push_back(mail.senderName());
            // Passed along so that the one summary marks all the mails it stands for as shown.
            summed.push_back(mail.id);
        }
        auto [title, body] = NotificationText::catchUp(plan.summary.size(), senders);
        simple("catch-up-", Kind::catchUp, std::move(title), std::move(body), services_.base + "/inbox",
               std::move(summed));
    }
    services_.reporter.step("notifications caught up", {{"count", static_cast<std::int64_t>(fresh.size())},
                                                        {"summed", !plan.summary.empty()}});
}

// A notice is known from the moment its post begins: `posting_` covers the time until the server
// answers, `shown_` the time after.
bool DesktopNotifier::known(const std::string& noticeId) const {
    return posting_.contains(noticeId) || std::ranges::find(shown_.ids, noticeId) != shown_.ids.end();
}

void DesktopNotifier::posting(const std::vector<std::string>& noticeIds) {
    posting_.insert(noticeIds.begin(), noticeIds.end());
}

bool DesktopNotifier::quiet() const {
    return services_.model.panelVisible.get() || services_.model.fullScreenInFront.get();
}

// Prepares a mail's notification and hands it to `add` once the picture is settled, with or
// without one. `notices` are the ids to remember as shown when the server accepts it.
void DesktopNotifier::post(MacNotice::Mail mail, std::vector<std::string> notices) {
    const auto words = texts(mail);
    Post post;
    // Made from the mail's id, so posting the same mail again finds the earlier notification in
    // `add` and replaces it.
    post.request = "message-" + mail.id;
    post.threadId = mail.threadId;
    post.info = NotificationInfo::of(mail);
    post.kind = Kind::mail;
    post.notices = std::move(notices);
    auto& notification = post.notification;
    notification.summary = words.title;
    // Subject on the first line, preview below when there is one. Both were cut before being
    // escaped here, so a cut cannot fall inside an escaped character.
    notification.body = bodyText(words.subtitle) + (words.body.empty() ? "" : "\n" + bodyText(words.body));
    // The click: where the server has no actions, it may still open the notification's default.
    notification.actions = {{"default", "Open"}};
    notification.category = std::string(mailCategory);
    if (can_.sound)
        notification.soundName = std::string(mailSound);
    if (can_.actions)
        buttons(notification, mail);
    avatar_.file(mail,
                 weakly(weak_.get(), [post = std::move(post)](DesktopNotifier& self,
                                                              std::optional<std::filesystem::path> picture) {
                     self.add(post, picture ? std::optional<std::string>(picture->string()) : std::nullopt);
                 }));
}

void DesktopNotifier::buttons(DesktopNotification& notification, const MacNotice::Mail& mail) const {
    // With inline reply the server collects the text itself and it arrives in `replied`; otherwise
    // the button comes back through `actionInvoked`, which opens the reply window.
    if (can_.inlineReply) {
        const auto firstName = mail.firstName();
        const auto name = firstName ? NotificationText::trimmed(*firstName) : std::string();
        notification.actions.emplace_back("inline-reply", "Reply");
        notification.replyPlaceholder = name.empty() ? std::string("Reply") : "Reply to " + name;
        notification.replyButton = "Send";
    } else {
        notification.actions.emplace_back(std::string(rawValue(Action::reply)), "Reply");
    }
    notification.actions.emplace_back(std::string(rawValue(Action::done)), "Done");
    // The last button depends on the mail: one that can be unsubscribed from gets Reply, Done and
    // Unsubscribe, any other gets Reply, Done and Mark as Read.
    if (mail.unsubscribe)
        notification.actions.emplace_back(std::string(rawValue(Action::unsubscribe)), "Unsubscribe");
    else
        notification.actions.emplace_back(std::string(rawValue(Action::read)), "Mark as Read");
}

// A server without markup shows the body as it stands, so escaping "Q&A" for it would put the
// escape on screen; one with markup would read a bare "<" as the start of a tag.
std::string DesktopNotifier::bodyText(std::string_view text) const {
    return can_.markup ? escaped(text) : std::string(text);
}

void DesktopNotifier::simple(std::string requestPrefix, Kind kind, std::string title, std::string body,
                             std::optional<std::string> url, std::vector<std::string> notices) {
    Post post;
    post.request = newRequest(requestPrefix);
    post.kind = kind;
    post.notices = std::move(notices);
    post.notification.summary = std::move(title);
    post.notification.body = bodyText(body);
    if (can_.sound)
        post.notification.soundName = std::string(kind == Kind::trouble ? troubleSound : mailSound);
    // The address is kept in `info` for the click to open. Without one no default action is
    // offered.
    if (url) {
        post.info.url = *url;
        post.notification.actions = {{"default", "Open"}};
    }
    add(std::move(post), std::nullopt);
}

void DesktopNotifier::add(Post post, std::optional<std::string> picture) {
    auto& notification = post.notification;
    notification.imagePath = picture;
    notification.desktopEntry = services_.desktopEntry;
    // Asked now rather than when the notice came, since fetching a logo can take seconds in which
    // the panel may have opened. The notification is still posted, only without sound and at low
    // urgency.
    if (quiet()) {
        notification.silent = true;
        notification.soundName.reset();
        notification.urgency = DesktopNotification::Urgency::low;
    }
    // An id means something only to the server that issued it, so an entry from another owner is
    // not replaced but followed by a new notification.
    if (const auto* earlier = posted_.byRequest(post.request);
        earlier && earlier->owner == services_.server.owner())
        notification.replaces = earlier->id;
    // Copied before the post moves into the answer: arguments have no order of evaluation.
    auto request = notification;
    // Between the finished file and the server's answer neither the avatar's `drawing_` nor
    // `posted_` names the picture; this entry keeps a sweep from deleting it.
    const auto unsettled = picture ? std::optional(unsettled_.insert(*picture)) : std::nullopt;
    services_.server.notify(
        std::move(request),
        weakly(weak_.get(), [post = std::move(post), picture, unsettled](DesktopNotifier& self,
                                                                         NotificationServer::Posted result) {
            // Released whatever the answer was. After a refusal the ids are in neither list, so
            // the notice is no longer known.
            for (const auto& notice : post.notices)
                self.posting_.erase(notice);
            if (unsettled)
                self.unsettled_.erase(*unsettled);
            if (const auto* why = std::get_if<std::string>(&result)) {
                self.services_.reporter.warn("notification not shown",
                                             ReportError{"NotificationServer", 0, *why, std::nullopt},
                                             {{"kind", std::string(kindName(static_cast<int>(post.kind)))}});
                if (picture)
                    self.avatar_.remove(*picture);
                return;
            }
            // Stored only now, so a notice whose post was refused or cut short by a crash can come again.
            bool remembered = false;
            // `firstTime` stands left of `||` so that it runs for each id; the other way round,
            // the first true would skip the rest and leave them unrecorded.
            for (const auto& notice : post.notices)
                remembered = self.shown_.firstTime(notice) || remembered;
            if (remembered)
                self.saveShown();
            // `gone` receives the entries this one displaces, whose pictures are then deleted
            // unless the new entry uses the same file.
            auto gone = self.posted_.add({post.request, std::get<std::uint32_t>(result),
                                          self.services_.server.owner(), post.threadId, post.info, picture});
            // A replaced notification may have shared its picture with this one.
            std::erase_if(gone, [&](const PostedNotification& entry) { return entry.picture == picture; });
            self.forget(gone);
            self.savePosted();
        }));
}

// Takes down every posted notification of one conversation, after it was read elsewhere, acted on
// or answered. With nothing posted for it, the settings are not written.
void DesktopNotifier::clear(const std::string& threadId) {
    const auto entries = posted_.takeThread(threadId);
    if (entries.empty())
        return;
    closeAll(entries);
    forget(entries);
    savePosted();
}

void DesktopNotifier::forget(const std::vector<PostedNotification>& entries) {
    // A picture's name comes from the mail id, so a newer notification for the same request uses
    // the same file; it stays while that request is posted. Callers must therefore take the
    // entries out of `posted_` before calling.
    for (const auto& entry : entries)
        if (entry.picture && !posted_.byRequest(entry.request))
            avatar_.remove(*entry.picture);
}

void DesktopNotifier::closed(std::uint32_t id) {
    // An entry that `clear` or `quitting` closed has already left `posted_`, so its close finds
    // nothing here and leads just to the sweep.
    if (auto entry = posted_.take(id, services_.server.owner())) {
        forget({*entry});
        savePosted();
    }
    sweepPictures();
}

// Pictures outlive their notifications when a close never reached this app: it was not running, the
// server went away, or it forgot them. Whatever no notification holds (posted, being posted, or an
// earlier run's not yet settled) goes.
void DesktopNotifier::sweepPictures() {
    std::set<std::filesystem::path> held(unsettled_.begin(), unsettled_.end());
    // `earlier_` counts as well: its notifications may still be on screen until a server's owner
    // is known and they are settled.
    for (const auto* list : {&posted_, &earlier_})
        for (const auto& entry : list->entries())
            if (entry.picture)
                held.insert(*entry.picture);
    avatar_.sweep(held);
}

void DesktopNotifier::saveShown() {
    SettingsKeys::shownNotices.write(services_.settings, shown_.encoded());
}

void DesktopNotifier::savePosted() {
    auto stored = posted_.toJson();
    // The earlier run's unsettled entries share the one stored list, so leaving them out would
    // lose them at the first save.
    for (const auto& entry : earlier_.toJson())
        stored.push_back(entry);
    SettingsKeys::postedNotifications.write(services_.settings, stored);
}

// --- Permission --------------------------------------------------------------------------------------

void DesktopNotifier::requestPermission(std::function<void()> done) {
    services_.server.information(weakly(
        weak_.get(), [done](DesktopNotifier& self, std::optional<NotificationServer::Information> server) {
            self.services_.reporter.step(server ? "notifications allowed" : "notifications refused");
            // Decided here, at the answer, so overlapping requests post one welcome between them.
            if (server && !SettingsKeys::notificationsAsked.read(self.services_.settings)) {
                // Written before `permission` reads it below, so the answer that first finds a
                // server already sets the permission to allowed.
                SettingsKeys::notificationsAsked.write(self.services_.settings, true);
                self.show(MacNotice{MacNotice::Test{std::string(welcomeTitle), std::string(welcomeBody),
                                                    std::nullopt, std::nullopt}});
            }
            self.services_.model.notificationPermission.set(self.permission(server.has_value()));
            if (done)
                done();
        }));
}

// Asks the server the same question as `requestPermission`, but neither marks the app as having
// asked nor posts a welcome, so it can run at each change of owner.
void DesktopNotifier::refreshPermission(std::function<void()> done) {
    services_.server.information(weakly(
        weak_.get(), [done](DesktopNotifier& self, std::optional<NotificationServer::Information> server) {
            self.services_.model.notificationPermission.set(self.permission(server.has_value()));
            if (done)
                done();
        }));
}

// A server that answers is the desktop's "yes", none its "no"; until the app has asked once an
// answering server counts as not asked, so the first registration asks and the welcome notice says
// notifications are on.
AppModel::Permission DesktopNotifier::permission(bool serverAnswers) const {
    if (!serverAnswers)
        return AppModel::Permission::denied;
    return SettingsKeys::notificationsAsked.read(services_.settings) ? AppModel::Permission::allowed
                                                                     : AppModel::Permission::notAsked;
}

// --- Responses ---------------------------------------------------------------------------------------

void DesktopNotifier::actionInvoked(std::uint32_t id, const std::string& action) {
    // Both id and owner must match; a signal for a notification that is not in `posted_` is
    // ignored.
    const auto* entry = posted_.byId(id, services_.server.owner());
    if (!entry)
        return;
    // Copied, because `entry` points into `posted_`, which may change while the action is carried
    // out.
    const auto info = entry->info;
    if (action == "default") {
        // The token came just before, for this notification, or not at all.
        const auto token = std::exchange(token_, std::nullopt);
        // A token that came for notification 7 is not used for a click on 8: the time is then 0,
        // as it is with no token.
        open(info, {services_.queue.now(), token && token->first == id ? eventTime(token->second) : 0});
        return;
    }
    if (action == rawValue(Action::reply)) {
        openReplyWindow(info, {});
        return;
    }
    if (const auto chosen = NotificationText::action(action); chosen && *chosen != Action::reply)
        act(*chosen, info);
}

// Text typed in the notification goes straight to `reply`; the window appears only if a step
// before the sending fails.
void DesktopNotifier::replied(std::uint32_t id, const std::string& text) {
    if (const auto* entry = posted_.byId(id, services_.server.owner()))
        reply(text, entry->info);
}

// Reads the X11 event time that a startup id carries after its last `_TIME`: `app-1_TIME12345`
// gives 12345. It gives 0 when the mark is missing, nothing follows it, other characters follow
// the digits, or the number does not fit 32 bits.
std::uint32_t DesktopNotifier::eventTime(std::string_view token) {
    const auto at = token.rfind("_TIME");
    if (at == std::string_view::npos)
        return 0;
    const auto digits = token.substr(at + 5);
    std::uint32_t time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    return error == std::errc() && end == digits.data() + digits.size() ? time : 0;
}

void DesktopNotifier::open(const NotificationInfo& info, UserTime time) {
    const auto address = info.url ? NoticeDecoding::readAddress(*info.url) : std::nullopt;
    // With no readable address there is nothing to open, so the click is only reported.
    if (!address) {
        services_.reporter.step("notification opened", {{"inPlace", false}, {"instant", false}});
        return;
    }
    onOpen(std::string(address->buffer()), PageNews::open(info), time,
           weakly(weak_.get(), [](DesktopNotifier& self, PageNews::Opened opened) {
               self.services_.reporter.step("notification opened",
                                            {{"inPlace", opened.inPlace}, {"instant", opened.instant}});
           }));
}

// Carries out Done, Mark as Read or Unsubscribe on the service. Nothing is sent unless the
// business, thread and message ids are all present. A success takes over the unread count from the
// answer, and a failure is told in a new notification.
void DesktopNotifier::act(Action action, const NotificationInfo& info) {
    const auto business = NotificationInfo::id(info.businessId);
    const auto thread = NotificationInfo::id(info.threadId);
    const auto message = NotificationInfo::id(info.messageId);
    if (!business || !thread || !message)
        return;
    API::Body body{{"action", std::string(rawValue(action))}, {"messageId", *message}};
    if (action == Action::read)
        if (info.at)
            body["through"] = *info.at;
    // The place in `requests_` is made before the call so that the answer's closure can name it,
    // which relies on its iterator staying valid while other calls come and go.
    auto slot = requests_.emplace(requests_.end());
    *slot = services_.api.call<ActionAnswer>(
        "POST", API::Paths::notificationAction(*business, *thread), std::move(body),
        weakly(weak_.get(), [slot, action, info, thread = *thread](DesktopNotifier& self,
                                                                   API::Result<ActionAnswer> result) {
            // Removing the entry drops the call whose closure is running now, so that waits for
            // the next turn.
            self.services_.queue.post(
                weakly(self.weak_.get(), [slot](DesktopNotifier& later) { later.requests_.erase(slot); }));
            const std::string name(rawValue(action));
            if (!result) {
                self.services_.reporter.warn("notification action failed", API::reportError(result.error()),
                                             {{"action", name}});
                self.tell(NotificationText::failed(action, info.subject.value_or("")), info.url);
                return;
            }
            self.services_.model.unread.set(result.value().unread);
            // Unsubscribing does not deal with the mail itself, so its notification stays.
            if (action != Action::unsubscribe)
                self.clear(thread);
            self.services_.reporter.step("notification action", {{"action", name}});
        }));
}

// Sends a typed reply in three calls, each started by the answer to the one before: make a draft,
// fill in the text, send it. `kept` is a draft left by an earlier try, which skips the first call
// so that trying again does not make a second draft. Blank text or a missing id ends it before any
// call.
void DesktopNotifier::reply(std::string typed, const NotificationInfo& info,
                            std::optional<DraftAnswer> kept) {
    const auto text = NotificationText::trimmed(typed);
    if (text.empty())
        return;
    const auto business = NotificationInfo::id(info.businessId);
    const auto message = NotificationInfo::id(info.messageId);
    if (!business || !message)
        return;
    // One slot carries the calls of all the steps and is released once, at the end or at the
    // failure. The step keeps the text both as typed, for putting back in the window, and trimmed,
    // for sending.
    Reply step{requests_.emplace(requests_.end()), *business, info, typed, text};
    if (kept) {
        fillReply(std::move(step), std::move(*kept));
        return;
    }
    *step.slot = services_.api.call<DraftAnswer>(
        "POST", API::Paths::drafts(*business), API::Body{{"mode", "reply"}, {"parentId", *message}},
        weakly(weak_.get(), [step](DesktopNotifier& self, API::Result<DraftAnswer> draft) {
            self.draftMade(step, std::move(draft));
        }));
}

// A failure here means no draft exists, so the window reopens with the text alone and the next try
// starts from the beginning.
void DesktopNotifier::draftMade(Reply step, API::Result<DraftAnswer> draft) {
    if (!draft) {
        replyFailed(step, draft.error(), ReplyKept::nothing, std::nullopt);
        return;
    }
    fillReply(std::move(step), std::move(draft.value()));
}

// Puts the text into the draft, composed with the HTML the draft already has. The whole draft
// travels on to `filled`, which hands it back for another try if this call fails.
void DesktopNotifier::fillReply(Reply step, DraftAnswer draft) {
    *step.slot = services_.api.call<Empty>(
        "PATCH", API::Paths::draft(step.business, draft.id),
        API::Body{{"html", ReplyHTML::compose(step.text, draft.html)}},
        weakly(weak_.get(), [step, draft](DesktopNotifier& self, API::Result<Empty> answer) {
            self.filled(step, draft, std::move(answer));
        }));
}

void DesktopNotifier::filled(Reply step, DraftAnswer draft, API::Result<Empty> result) {
    if (!result) {
        // The draft is on the service without the text; sending again fills that one rather than
        // leaving another empty draft behind, unless the service says it is gone.
        const auto* failure = result.failure();
        // A 404 means the draft is gone, so the next try makes a new one; after a 500, or with no
        // answer at all, the next try fills the same draft.
        const bool gone = failure && failure->status == 404;
        replyFailed(step, result.error(), gone ? ReplyKept::nothing : ReplyKept::emptyDraft,
                    gone ? std::nullopt : std::optional(draft));
        return;
    }
    sendReply(std::move(step), draft.id);
}

// The request has no content of its own, since the text was stored in the draft by the step
// before.
void DesktopNotifier::sendReply(Reply step, const std::string& draftId) {
    *step.slot =
        services_.api.raw("POST", API::Paths::sendDraft(step.business, draftId), API::Body{},
                          weakly(weak_.get(), [step](DesktopNotifier& self, API::Result<std::string> answer) {
                              self.sent(step, std::move(answer));
                          }));
}

void DesktopNotifier::sent(Reply step, API::Result<std::string> result) {
    if (!result) {
        // By now the text is in the draft on the service, so no draft is handed back for another
        // try.
        replyFailed(step, result.error(), ReplyKept::draft, std::nullopt);
        return;
    }
    release(step.slot);
    if (auto thread = NotificationInfo::id(step.info.threadId))
        clear(*thread);
    services_.reporter.step("notification reply sent");
}

// Erases the slot on the next turn, because the closure of the call it holds may still be running.
void DesktopNotifier::release(RequestSlot slot) {
    services_.queue.post(
        weakly(weak_.get(), [slot](DesktopNotifier& later) { later.requests_.erase(slot); }));
}

void DesktopNotifier::replyFailed(const Reply& step, const API::Error& error, ReplyKept kept,
                                  std::optional<DraftAnswer> draft) {
    release(step.slot);
    services_.reporter.warn("notification reply failed", API::reportError(error));
    const auto& sender = step.info.sender;
    const auto& url = step.info.url;
    switch (kept) {
    // Returns without opening the window: what the user wrote is saved in the draft, and the
    // notification links to the conversation's address if there is one.
    case ReplyKept::draft:
        tell(NotificationText::replyFailed(sender), url);
        return;
    case ReplyKept::emptyDraft:
        tell(NotificationText::replyLeftEmpty(sender), url);
        break;
    case ReplyKept::nothing:
        tell(NotificationText::replyNotSent(sender), url);
        break;
    }
    // For the other two outcomes the text exists only here, so the window reopens with it as
    // typed. `draft` is set only when an empty one was left to fill.
    openReplyWindow(step.info, step.typed, std::move(draft));
}

void DesktopNotifier::openReplyWindow(const NotificationInfo& info, std::string text,
                                      std::optional<DraftAnswer> kept) {
    // Made at the first need and used again for later replies.
    if (!replyWindow_)
        replyWindow_ = std::make_unique<ReplyWindow>(services_.windows);
    // What the user sends from the window goes back into `reply` with the same mail and any kept
    // draft, so a failed try can be repeated as often as needed.
    replyWindow_->open(
        {.sender = info.sender.value_or(""), .subject = info.subject.value_or(""), .text = std::move(text)},
        weakly(weak_.get(),
               [info, kept](DesktopNotifier& self, std::string typed) { self.reply(typed, info, kept); }));
}

// Each trouble notice gets its own request, so a second failure does not replace the first one's
// message.
void DesktopNotifier::tell(NotificationText::Texts texts, std::optional<std::string> url) {
    simple("trouble-", Kind::trouble, std::move(texts.title), std::move(texts.body), std::move(url));
}

// --- The test notification -----------------------------------------------------------------------------

void DesktopNotifier::sendTest(std::optional<std::string> deviceId) {
    API::Body body;
    if (deviceId)
        body["deviceId"] = *deviceId;
    auto slot = requests_.emplace(requests_.end());
    *slot = services_.api.raw(
        "POST", API::Paths::testNotification(), std::move(body),
        weakly(weak_.get(), [slot](DesktopNotifier& self, API::Result<std::string> result) {
            self.services_.queue.post(
                weakly(self.weak_.get(), [slot](DesktopNotifier& later) { later.requests_.erase(slot); }));
            // Success shows nothing by itself; it is a test notice reaching `show` that puts the
            // notification up.
            if (result) {
                self.services_.reporter.step("test notification asked");
                return;
            }
            // 401 means not signed in, which the user can mend, so it gets its own words and a
            // link to the inbox instead of a warning in the report.
            if (const auto* failure = result.failure(); failure && failure->status == 401) {
                self.tell({"Sign in to Pelloro first", "Then the test comes here."},
                          self.services_.base + "/inbox");
                return;
            }
            self.services_.reporter.warn("test notification failed", API::reportError(result.error()));
            self.tell({"The test notification didn't go", API::describe(result.error())}, std::nullopt);
        }));
}

} // namespace pelloro
