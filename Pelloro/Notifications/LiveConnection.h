// One registered device's live event session with the service: fetches a ticket, opens the web
// socket, subscribes, watches for keep-alives, renews the session a minute before the ticket expires,
// reconnects after any failure with the shared back-off (no limit; it starts again only once a
// subscribed socket has sent a keep-alive or a notice), and after every subscription
// fetches the notices missed since it last heard one. Everything it learns leaves through its four
// callbacks; it never touches the model or the notifier.
//
//   auto live = std::make_unique<LiveConnection>(services, deviceId);
//   live->onNotice = weakly(weak, [](Device& self, MacNotice notice) { ... });
//   live->start();
//   ...
//   live->connectNow();   // after a wake or when the network comes back
//   live->stop();
//
// Attempts: every ticket request and socket belongs to the connect that started it, and every catch-up
// to its own attempt, each guarded by a weak reference from that attempt's factory. A newer connect, a
// failure or a stop invalidates what the older one left under way, so an event of a socket that is no
// longer current is dropped, so a late 401 of a stopped connection never reports the
// device gone, an old socket's failure never tears down the current one, and a stopped connection's
// catch-up hands nothing on. A replaced socket is always closed.
//
// The catch-up marker (`SettingsKeys::liveLastHeard`) moves forward after a live notice only while no
// catch-up is under way or has failed: a failed catch-up keeps its start time as the marker, so the next
// successful one fetches what was missed while the service did not answer.
//
// Threading: main thread. Its timers run on the `MainQueue`, whose clock counts through sleep.
#pragma once

#include "Pelloro/Services/API.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Services/ServiceAnswers.h"
#include "PelloroCore/MacNotice.h"
#include "Platform/MainQueue.h"
#include "Platform/SettingsStore.h"
#include "Platform/WeakPtr.h"
#include "Platform/WebSocket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class LiveConnection {
public:
    enum class State { off, connecting, live, waiting };

    struct Services {
        MainQueue& queue;
        API& api;
        WebSocketClient& sockets;
        SettingsStore& settings;
        Reporter& reporter;
    };

    static constexpr Seconds openTimeout{60};
    static constexpr Seconds subscribeWithin{15};
    static constexpr double defaultKeepAlive = 300;
    static constexpr double keepAliveSlack = 10;
    static constexpr double renewBefore = 60;
    static constexpr double shortestRenewal = 30;
    // A first catch-up with nothing stored asks for this far back.
    static constexpr Seconds firstCatchUp{3600};

    LiveConnection(Services services, std::string deviceId);
    ~LiveConnection();
    LiveConnection(const LiveConnection&) = delete;
    LiveConnection& operator=(const LiveConnection&) = delete;

    std::function<void(MacNotice)> onNotice = [](MacNotice) {};
    std::function<void(std::vector<MacNotice>)> onMissed = [](std::vector<MacNotice>) {};
    // The service no longer accepts this device: true for 401 (signed out), false for 404 (removed).
    std::function<void(bool)> onGone = [](bool) {};
    std::function<void(State)> onState = [](State) {};

    // Starts connecting; a second call does nothing.
    void start();
    // While running: the pending retry is called off, the failure count reset, and it connects at once.
    void connectNow();
    // Ends the session for good: timers, the ticket request, the socket (closed normally) and the
    // catch-up are called off; `onState(off)`.
    void stop();

    bool running() const { return running_; }
    std::int64_t failures() const { return failures_; }
    double keepAliveSeconds() const { return keepAlive_; }

private:
    void connect();
    // The connect under way, its ticket request and its socket are called off.
    void dropAttempt(int closeCode);
    void ticketArrived(API::Result<TicketAnswer> result);
    void open(const LiveTicket& ticket);
    void received(const std::string& frame);
    // A keep-alive or a notice on the current socket: the watchdog is re-armed and, once subscribed,
    // the connection has proved healthy, so the back-off starts again.
    void heard();
    void watch(double seconds, std::string why);
    void trouble(std::string_view event, std::optional<ReportError> error, std::string detail);
    void catchUp();
    void caughtUp(Date since, API::Result<MissedAnswer> result);
    void handNoticeOn(const std::string& event);
    std::optional<Date> lastHeard() const;
    void setLastHeard(Date when);

    Services services_;
    const std::string deviceId_;
    bool running_ = false;
    // Failures since the last healthy subscription; only a keep-alive or notice after subscribing resets it.
    std::int64_t failures_ = 0;
    bool subscribed_ = false;
    double keepAlive_ = defaultKeepAlive;
    std::unique_ptr<WebSocket> socket_;
    nlohmann::json authorization_;
    std::string channel_;
    std::string subscriptionId_;
    API::Task ticket_;
    API::Task catchUp_;
    // The start of the catch-up under way or last failed; the marker stays there meanwhile.
    std::optional<Date> gapSince_;
    TimerHandle renewal_;
    TimerHandle watchdog_;
    TimerHandle retry_;

    // The connect under way: its ticket's answer and its socket's events. Invalidated by every connect,
    // failure and stop.
    WeakPtrFactory<LiveConnection> connectAttempt_{this};
    // The catch-up under way: invalidated by a newer catch-up and by stop.
    WeakPtrFactory<LiveConnection> catchUpAttempt_{this};
    WeakPtrFactory<LiveConnection> weak_{this}; // last
};

} // namespace pelloro
