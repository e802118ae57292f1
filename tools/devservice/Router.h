// Turns libsoup server messages into `Request`s, records them, plays the fault script and hands the
// rest to the routes: "{name}" segments in a route's pattern capture that segment into
// `Request::params`. GETs that no route takes go to the fallback (the download host's files).
//
// Paths under "/_control/" are the test's own: never recorded, never faulted, and answered only when
// the Host header names the loopback (127.0.0.1, [::1] or localhost, with any port). A page of another
// site whose name was rebound to 127.0.0.1 sends its own name as the Host, and gets 403.
#pragma once

#include "Exchange.h"
#include "FaultScript.h"
#include "Platform/Linux/Ownership.h"

#include <functional>
#include <libsoup/soup.h>
#include <memory>
#include <string>
#include <vector>

namespace pelloro::devservice {

using Handler = std::function<Answer(const Request&)>;

class Router {
public:
    explicit Router(FaultScript& faults) : faults_(faults) {}
    ~Router();
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    void add(std::string method, std::string pattern, Handler handler);
    void setFallback(Handler handler) { fallback_ = std::move(handler); }

    // Serves every path of `server` through this router, until the router goes.
    void attach(SoupServer* server);

    const std::vector<Request>& requests() const { return requests_; }
    void forget() { requests_.clear(); }

    // The route's answer for a request, without faults; exposed for the control API's own use.
    Answer route(Request request) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
    };
    // An answer held back by a fault's delay.
    struct Delayed {
        Ref<SoupServerMessage> message;
        Request request;
        Fault fault;
        // The client gave up (or the answer went out) before the delay was over.
        bool finished = false;
        SignalConnection finishedSignal;
        Source timer;
    };

    static void serve(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                      gpointer self);
    void handle(SoupServerMessage* message);
    // Answers per the fault; false when it took the connection away instead.
    bool play(SoupServerMessage* message, const Request& request, const Fault& fault);

    FaultScript& faults_;
    std::vector<Route> routes_;
    Handler fallback_;
    std::vector<Request> requests_;
    std::vector<std::unique_ptr<Delayed>> delayed_;
    Ref<SoupServer> server_;
};

// Whether a Host header's value names the loopback.
bool loopbackHost(std::string_view host);

// Writes `answer` into the server message.
void respond(SoupServerMessage* message, const Answer& answer);

} // namespace pelloro::devservice
