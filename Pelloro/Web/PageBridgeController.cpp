/*
 * Answers the page's messages and pushes state changes to it. A message passes the origin check,
 * then the size check, and is then matched against the known commands; each path ends in one
 * reply, which for "allow" comes later, when the request is over. In the other direction, `follow`
 * observes two model values and `tell` sends the event. Both directions build the state afresh
 * with `state()`, so nothing sent is cached.
 */
#include "Pelloro/Web/PageBridgeController.h"

#include "PelloroCore/BridgeCommand.h"
#include "Platform/Log.h"

namespace pelloro {

namespace {

// The page receives these words as they stand, so changing one changes what it sees. There is no
// `default`, so a compiler that checks switches can point out a new enumerator; the last return
// covers a value outside the enum.
std::string_view permissionText(AppModel::Permission permission) {
    switch (permission) {
    case AppModel::Permission::notAsked:
        return "notAsked";
    case AppModel::Permission::allowed:
        return "allowed";
    case AppModel::Permission::denied:
        return "denied";
    }
    return "notAsked";
}

std::string_view deliveryText(AppModel::Delivery delivery) {
    switch (delivery) {
    case AppModel::Delivery::signedOut:
        return "signedOut";
    case AppModel::Delivery::starting:
        return "starting";
    case AppModel::Delivery::on:
        return "on";
    case AppModel::Delivery::waiting:
        return "waiting";
    case AppModel::Delivery::removed:
        return "removed";
    }
    return "signedOut";
}

// Page text can be anything, so it is written with replacements rather than refused.
std::string dump(const nlohmann::json& value) {
    // -1 keeps the JSON on one line and `false` leaves non-ASCII text unescaped. The library's
    // default handler throws on invalid UTF-8; this one writes a replacement character instead.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// `origin_` is built from the member `settings_`, since the parameter has been moved from by then.
// This relies on `settings_` being declared before `origin_` in the class.
PageBridgeController::PageBridgeController(AppModel& model, WebView& view, Services services,
                                           Settings settings)
    : model_(model), view_(view), services_(services), settings_(std::move(settings)),
      origin_(ServiceOrigin::of(settings_.base)) {
    view_.onBridgeMessage = weakly(weak_.get(), [](PageBridgeController& self, BridgeMessage message,
                                                   std::function<void(BridgeReply)> reply) {
        self.received(std::move(message), std::move(reply));
    });
    follow();
}

nlohmann::json PageBridgeController::state() const {
    // `onDeviceId` is a public field that can be set to an empty function, and calling that would
    // throw.
    const auto device = onDeviceId ? onDeviceId() : std::nullopt;
    // Both arms for the device id are made JSON values, so the key is present even without a
    // device, as null.
    return {{"permission", permissionText(model_.notificationPermission.get())},
            {"delivery", deliveryText(model_.delivery.get())},
            {"deviceId", device ? nlohmann::json(*device) : nlohmann::json(nullptr)},
            {"version", settings_.version}};
}

// `received` calls the parser itself, because it must tell a body that was refused from a command
// that is merely unknown; here both can end as an empty string.
std::string PageBridgeController::command(std::string_view body) {
    return BridgeCommand::of(body).value_or("");
}

std::string PageBridgeController::unknownText(std::string_view command) {
    return "Pelloro for Linux doesn\u2019t know \u201c" + std::string(command) +
           "\u201d. Update it to the newest version.";
}

// The JSON goes into the script unquoted, as an object literal, so `detail` reaches the page's
// listener as an object and needs no parsing there.
std::string PageBridgeController::eventScript(const nlohmann::json& state) {
    return "window.dispatchEvent(new CustomEvent('pelloro-mac', { detail: " + dump(state) + " }))";
}

// Where a message comes from is settled before its body is read: a frame that may not use the bridge
// cannot make the app parse anything.
void PageBridgeController::received(BridgeMessage message, std::function<void(BridgeReply)> reply) {
    // Without an origin from the base address there is nothing to compare with, so each message is
    // refused.
    if (!origin_ || !origin_->admits(message.frame)) {
        reportSometimes("page bridge refused", {{"host", message.frame.host}});
        reply(BridgeReply::refusal(std::string(refusedText)));
        return;
    }
    // An oversized message skips the parser and takes the same branch as a body the parser
    // refuses.
    const auto read = message.oversized ? std::nullopt : BridgeCommand::of(message.body);
    if (!read) {
        reportSometimes("page bridge too large", {});
        reply(BridgeReply::refusal(std::string(tooLargeText)));
        return;
    }
    const auto& what = *read;
    if (what == "notifications") {
        reply(BridgeReply::value(dump(state())));
    } else if (what == "allow") {
        services_.reporter.step("notifications asked from page");
        // The copy keeps the function alive while it runs, even if the call replaces `onAllow`.
        auto allow = onAllow;
        // The reply moves into the callback and waits there, so the state is read after the
        // request is over and carries the new permission. If the bridge is gone by then, the page
        // still gets a refusal and its promise does not hang.
        allow([weak = weak_.get(), reply = std::move(reply)] {
            if (auto* self = weak.get())
                reply(BridgeReply::value(dump(self->state())));
            else
                reply(BridgeReply::refusal(std::string(refusedText)));
        });
    } else if (what == "openSettings") {
        // Copied for the same reason as `onAllow`. The reply does not wait for the user to change
        // a setting: it carries the state right after the call, and a later change reaches the
        // page as an event.
        auto open = model_.actions.get().openNotificationSettings;
        open();
        reply(BridgeReply::value(dump(state())));
    } else if (what == "turnBackOn") {
        services_.reporter.step("notifications back on from page");
        auto turnBackOn = model_.actions.get().turnNotificationsBackOn;
        turnBackOn();
        reply(BridgeReply::value(dump(state())));
    } else {
        // The report carries at most 64 bytes of the command, while the reply quotes it whole: of
        // a 200-byte command, the first 64 are reported.
        reportSometimes("page bridge unknown", {{"do", what.substr(0, reportedCommandLength)}});
        reply(BridgeReply::refusal(unknownText(what)));
    }
}

// The name is the key of the limit, so a run of refusals does not hold back the first report of an
// unknown command. A message held back leaves a debug line without its props.
void PageBridgeController::reportSometimes(std::string_view name, ReportProps props) {
    if (!reported_.pass(name, services_.queue.now())) {
        Log::web.debug(std::string(name) + ": not reported again so soon");
        return;
    }
    services_.reporter.warn(name, std::nullopt, std::move(props));
}

// Changes made in one turn of the main loop make one event, with the values after all of them.
void PageBridgeController::follow() {
    auto changed = [this] {
        if (tellPosted_)
            return;
        // Set before the task runs, so when the permission and then the delivery change in one
        // turn, the first posts the task and the second returns early.
        tellPosted_ = true;
        services_.queue.post(weakly(weak_.get(), [](PageBridgeController& self) {
            // Cleared before telling, so a change made during `tell` posts a new task and is not
            // lost.
            self.tellPosted_ = false;
            self.tell();
        }));
    };
    following_.push_back(model_.notificationPermission.observe(changed));
    following_.push_back(model_.delivery.observe(changed));
}

void PageBridgeController::tell() {
    // The address is read now and not when the change happened, as the view may have moved to
    // another page in between. A page that misses the event can still ask with "notifications".
    const auto address = view_.address();
    // The state is the user's own: only the service's page, on its exact origin, gets it.
    if (!origin_ || !address || !origin_->sameAs(*address))
        return;
    view_.evaluate(eventScript(state()), [](ScriptResult) {});
}

} // namespace pelloro
