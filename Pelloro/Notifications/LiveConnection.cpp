/*
 * Runs one connection as a cycle: connect() asks for a ticket, ticketArrived() checks it, open()
 * opens the socket and sends connection_init, and received() subscribes on the acknowledgement and
 * starts a catch-up once subscribed. A failed ticket request, an ended socket, a refusal and a
 * silent watchdog meet in trouble(), which counts the failure and arms a timer that leads back to
 * connect(). A ticket answered with 401 or 404 stops the cycle instead. Timer callbacks test
 * running_, while answers and socket events pass through weak references that dropAttempt(),
 * catchUp() and stop() invalidate.
 */
#include "Pelloro/Notifications/LiveConnection.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Notifications/LiveProtocol.h"
#include "PelloroCore/Retry.h"
#include "Platform/Log.h"

#include <algorithm>
#include <chrono>

namespace pelloro {
namespace {

constexpr std::string_view noAck = "no answer to connection_init";
constexpr std::string_view noKeepAlive = "no keep-alive";

// Keeps a long outage from flooding the reporter: failures 1, 10, 20 and 30 are reported, 2 to 9
// are not.
bool reported(std::int64_t failures) {
    return failures == 1 || failures % 10 == 0;
}

// The characters of a text, as the service counts them: code points.
std::int64_t characters(std::string_view text) {
    // Counts the bytes that do not continue a UTF-8 sequence, so the two bytes of "é" (C3 A9)
    // count as one.
    return static_cast<std::int64_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

LiveConnection::LiveConnection(Services services, std::string deviceId)
    : services_(services), deviceId_(std::move(deviceId)),
      subscriptionId_(LiveProtocol::newSubscriptionId()) {}

// Unlike stop(), this closes the socket without calling onState.
LiveConnection::~LiveConnection() {
    if (socket_)
        socket_->close(WebSocket::goingAway);
}

void LiveConnection::start() {
    if (running_)
        return;
    running_ = true;
    connect();
}

void LiveConnection::connectNow() {
    if (!running_)
        return;
    retry_.cancel();
    failures_ = 0;
    connect();
}

void LiveConnection::stop() {
    // Cleared first, so a timer callback or a failure that still gets through finds the connection
    // stopped and does not reconnect.
    running_ = false;
    renewal_.cancel();
    watchdog_.cancel();
    retry_.cancel();
    catchUp_.cancel();
    catchUpAttempt_.invalidate();
    dropAttempt(WebSocket::normalClosure);
    onState(State::off);
}

void LiveConnection::dropAttempt(int closeCode) {
    // The weak references go before the socket is closed, so the end this close brings about is
    // not taken for a failure. Moving the socket out also leaves socket_ null while it closes.
    connectAttempt_.invalidate();
    ticket_.cancel();
    if (auto socket = std::move(socket_))
        socket->close(closeCode);
}

void LiveConnection::connect() {
    dropAttempt(WebSocket::goingAway);
    // A renewal or a reconnection now makes the retry pointless.
    retry_.cancel();
    onState(State::connecting);
    ticket_ =
        services_.api.call<TicketAnswer>("GET", API::Paths::live(deviceId_), std::nullopt,
                                         bindWeak(connectAttempt_.get(), &LiveConnection::ticketArrived));
}

void LiveConnection::ticketArrived(API::Result<TicketAnswer> result) {
    if (const auto* failure = result.failure();
        failure && (failure->status == 401 || failure->status == 404)) {
        // Asking again would not help here, so this path skips trouble() and its retry. The
        // connection is already stopped when the owner hears of it, and nothing is touched after
        // onGone, because the owner may destroy this object there.
        Log::app.info("live: device gone (" + std::to_string(failure->status) + ")");
        const bool signedOut = failure->status == 401;
        stop();
        onGone(signedOut);
        return;
    }
    if (!result) {
        trouble("live ticket not fetched", API::reportError(result.error()), API::describe(result.error()));
        return;
    }
    const auto& ticket = result.value().live;
    // Checked before the authorization record is built, so the token is never sent to a refused
    // address. The retry asks for a new ticket.
    if (!LiveProtocol::acceptsAddress(ticket.url)) {
        const std::string why = "the ticket's address is neither wss: nor ws: on this machine";
        trouble("live ticket not fetched", ReportError{"LiveTicket", 0, why, std::nullopt}, why);
        return;
    }
    open(ticket);
}

void LiveConnection::open(const LiveTicket& ticket) {
    authorization_ = LiveProtocol::authorization(ticket);
    channel_ = ticket.channel;
    subscriptionId_ = LiveProtocol::newSubscriptionId();
    // A keep-alive on the new socket must not reset the failure count before this socket has
    // subscribed.
    subscribed_ = false;
    // The socket's events count only while it is the current one.
    const auto current = connectAttempt_.get();
    auto troubleOn = [current](std::string_view event) {
        return weakly(current, [event](LiveConnection& self, std::string why) {
            self.trouble(event, ReportError{"WebSocket", 0, why, std::nullopt}, why);
        });
    };
    socket_ = services_.sockets.connect(
        {.url = std::string(ticket.url.buffer()),
         .protocols = LiveProtocol::protocols(authorization_),
         .timeout = openTimeout},
        {.text = weakly(current, [](LiveConnection& self, std::string frame) { self.received(frame); }),
         .ended = troubleOn("live connection ended"),
         .sendFailed = troubleOn("live message not sent")});
    socket_->send(LiveProtocol::connectionInit());
    // One deadline covers opening, acknowledgement and subscription: the acknowledgement does not
    // extend it, and Subscribed replaces it with the keep-alive deadline.
    watch(subscribeWithin.count(), std::string(noAck));

    const double untilExpiry =
        std::chrono::duration<double>(ticket.expiresAt - services_.queue.wallNow()).count();
    // A ticket with 600 s left is renewed after 540 s. One with 70 s left would give 10 s, which
    // is raised to 30 s, as is an expired one, so short-lived tickets cannot cause a tight loop of
    // connects.
    renewal_ = services_.queue.after(Seconds(std::max(shortestRenewal, untilExpiry - renewBefore)), [this] {
        if (running_)
            connect();
    });
}

void LiveConnection::received(const std::string& frame) {
    using namespace LiveProtocol;
    std::visit(
        [&](auto&& message) {
            using M = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<M, Acknowledged>) {
                // Without a period in the message the last known one stays, even from an earlier
                // socket, or 300 s if none was ever given.
                if (message.keepAlive)
                    keepAlive_ = *message.keepAlive;
                if (socket_)
                    socket_->send(subscribe(subscriptionId_, channel_, authorization_));
            } else if constexpr (std::is_same_v<M, Subscribed>) {
                // An accepted subscription alone does not end a run of failures: a service that
                // accepts and then drops the socket would otherwise be retried every 2 s for ever.
                subscribed_ = true;
                onState(State::live);
                // With a period of 300 s the socket may stay silent for 310 s before it counts as
                // stalled.
                watch(keepAlive_ + keepAliveSlack, std::string(noKeepAlive));
                Log::app.info("live: listening");
                catchUp();
            } else if constexpr (std::is_same_v<M, KeepAlive>) {
                heard();
            } else if constexpr (std::is_same_v<M, Data>) {
                heard();
                if (message.event)
                    handNoticeOn(*message.event);
            } else if constexpr (std::is_same_v<M, Refused>) {
                trouble("live refused", std::nullopt, message.detail);
            }
        },
        read(frame));
}

void LiveConnection::heard() {
    if (subscribed_)
        failures_ = 0;
    watch(keepAlive_ + keepAliveSlack, std::string(noKeepAlive));
}

void LiveConnection::handNoticeOn(const std::string& event) {
    // Only a starting value for the variable to exist outside the try block; decoding replaces it
    // or the method returns.
    MacNotice notice{MacNotice::Test{}};
    try {
        notice = NoticeDecoding::decode<MacNotice>(event);
    } catch (const DecodeError& error) {
        // An unreadable notice is reported and skipped: the socket stays open and the marker does
        // not move.
        services_.reporter.error("notice not read",
                                 ReportError{"DecodeError", static_cast<std::int64_t>(error.kind()),
                                             error.description(), std::nullopt},
                                 {{"length", characters(event)}});
        return;
    }
    // The owner may stop this connection from inside.
    const auto weak = weak_.get();
    onNotice(std::move(notice));
    // The callback may have destroyed this object, so it is reached only through the weak
    // reference. During an open gap the marker must stay, or the missed notices before this one
    // would be skipped.
    if (LiveConnection* self = weak.get(); self && !self->gapSince_)
        self->setLastHeard(self->services_.queue.wallNow());
}

void LiveConnection::watch(double seconds, std::string why) {
    watchdog_ = services_.queue.after(Seconds(seconds), [this, why = std::move(why)] {
        if (running_)
            trouble("live connection stalled", std::nullopt, why);
    });
}

void LiveConnection::trouble(std::string_view event, std::optional<ReportError> error, std::string detail) {
    if (!running_)
        return;
    // Whatever this socket's connect left under way goes with it.
    dropAttempt(WebSocket::goingAway);
    watchdog_.cancel();
    ++failures_;
    onState(State::waiting);
    if (reported(failures_))
        services_.reporter.warn(event, std::move(error),
                                {{"failures", failures_}, {"detail", std::move(detail)}});
    // The owner may call stop() from onState(waiting), before this timer is armed, so the callback
    // has to test running_ again.
    retry_ = services_.queue.after(Seconds(Retry::delay(failures_)), [this] {
        if (running_)
            connect();
    });
}

void LiveConnection::catchUp() {
    // An open gap wins over the stored marker. If a catch-up from 10:00 fails and the socket
    // resubscribes at 10:20, the new one asks from 10:00 again, whatever arrived live in between.
    const auto since =
        gapSince_ ? *gapSince_
                  : lastHeard().value_or(services_.queue.wallNow() -
                                         std::chrono::duration_cast<std::chrono::microseconds>(firstCatchUp));
    gapSince_ = since;
    catchUpAttempt_.invalidate();
    catchUp_ = services_.api.call<MissedAnswer>(
        "GET", API::Paths::missed(deviceId_, InternetDate::format(since)), std::nullopt,
        weakly(catchUpAttempt_.get(), [since](LiveConnection& self, API::Result<MissedAnswer> result) {
            self.caughtUp(since, std::move(result));
        }));
}

void LiveConnection::caughtUp(Date since, API::Result<MissedAnswer> result) {
    if (!result) {
        // The marker stays at this catch-up's start, so the next one asks for the same time again.
        setLastHeard(since);
        services_.reporter.warn("missed notifications not read", API::reportError(result.error()));
        return;
    }
    // Cleared before the callback, so a gap found afterwards belongs to a catch-up begun inside
    // it, and the marker is then left alone.
    gapSince_.reset();
    const auto weak = weak_.get();
    onMissed(std::move(result.value().notices));
    if (LiveConnection* self = weak.get(); self && !self->gapSince_)
        self->setLastHeard(self->services_.queue.wallNow());
}

std::optional<Date> LiveConnection::lastHeard() const {
    // A stored text that cannot be parsed counts as none, which makes catchUp() fall back to the
    // last hour.
    const auto text = SettingsKeys::liveLastHeard.read(services_.settings);
    return text ? InternetDate::parse(*text) : std::nullopt;
}

void LiveConnection::setLastHeard(Date when) {
    SettingsKeys::liveLastHeard.write(services_.settings, InternetDate::formatWithFractions(when));
}

} // namespace pelloro
