// The service's HTTP API as the app calls it, with just enough state to answer like the real one:
// devices registered by installation, live tickets, missed notices, notification actions, reply
// drafts and their sending, test notifications, usage report batches and the page version.
//
// Every /api/me and /api/businesses path wants the session cookie (a cookie whose name ends in
// "session_token" holding the session value) and answers 401 in the service's error form without
// it. The report endpoint and the version take no session, as the real service's do.
//
// A test notification asked for is sent back as a "test" notice over the live sockets, naming the
// device that asked, as the service does; each device then shows only its own.
#pragma once

#include "Exchange.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelloro::devservice {

class Router;

struct ServiceState {
    std::string session = "dev-session";
    std::string pageVersion = "devservice-0001";
    // Where live tickets point: "ws://host:port".
    std::string liveOrigin;
    std::map<std::string, std::string> deviceByInstall;
    std::vector<nlohmann::json> notices;
    std::map<std::string, std::string> drafts;
    std::vector<nlohmann::json> sent;
    std::vector<nlohmann::json> reports;
    std::vector<nlohmann::json> actions;
    std::vector<nlohmann::json> tests;
    std::int64_t unread = 3;
    int nextDevice = 1;
    int nextDraft = 1;
    int nextTicket = 1;

    nlohmann::json toJson() const;
};

// The Set-Cookie value that signs the web view in. It lasts beyond the app's run, as the service's
// does: a cookie without an expiry is a session cookie, which the web view's store does not keep, so
// every start of the app would come up signed out.
std::string sessionCookie(const std::string& session);

// Sends a notice over the live connection to every subscribed socket.
using LiveSend = std::function<void(const nlohmann::json& notice)>;

class Service {
public:
    Service(ServiceState& state, LiveSend live) : state_(state), live_(std::move(live)) {}

    void install(Router& router);

    // A report batch bigger than this is refused with 413, as the service does.
    static constexpr std::size_t maxReportBytes = 1024 * 1024;

private:
    bool signedIn(const Request& request) const;

    Answer report(const Request& request);
    Answer registerDevice(const Request& request);
    Answer ticket(const Request& request);
    Answer missed(const Request& request);
    Answer act(const Request& request);
    Answer startDraft(const Request& request);
    Answer fillDraft(const Request& request);
    Answer sendDraft(const Request& request);
    Answer testNotification(const Request& request);
    Answer version(const Request& request);
    Answer signIn(const Request& request);
    Answer signOut(const Request& request);

    ServiceState& state_;
    LiveSend live_;
};

} // namespace pelloro::devservice
