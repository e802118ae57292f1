// The live side of the stand-in service: the AppSync-style event web socket at "/event/realtime"
// (sub-protocol "aws-appsync-event-ws", the ticket's token in the "header-" protocol), with
// connection_ack, subscribe_success, keep-alives and data frames, and its control routes:
//
//   POST /_control/live/notice  a notice object: sent now as a data frame to every subscribed socket
//                               (and kept for missed-notice answers); {"kind":"mail"} fields missing
//                               from it are filled in, so {"kind":"mail"} alone is a whole mail
//   POST /_control/live/fault   {"drop": true} closes every socket; {"stall": true} stops keep-alives
//                               (until {"stall": false}); {"malformed": true} sends a frame that is not
//                               JSON; {"refuse": true} answers the next subscribe with subscribe_error
//   POST /_control/live/keepalive {"seconds": N}: the keep-alive period (default 60)
//   GET  /_control/live         the sockets open and subscribed, and the frames sent so far
#pragma once

#include "Router.h"
#include "Service.h"

#include <libsoup/soup.h>
#include <memory>

namespace pelloro::devservice {

class Live {
public:
    explicit Live(ServiceState& state);
    ~Live();
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;

    void attach(SoupServer* server);
    void installControl(Router& router);

    // Sends `notice` as a data frame to every subscribed socket; answers how many it went to.
    int send(const nlohmann::json& notice);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pelloro::devservice
