// A web-socket client: one text-frame conversation with a server, as the live event connection holds
// it with the service.
//
// `connect` starts the opening handshake at once and answers the socket; text sent before the
// handshake finished waits and goes out, in order, once it has. Every event of a socket belongs to
// that socket alone, and none arrives once it is closed or destroyed, so an owner that replaces its
// socket never hears from the old one again.
//
//   socket_ = client.connect({.url = ticket.url, .protocols = {"aws-appsync-event-ws", "header-..."}},
//                            {.text = [this](std::string frame) { handle(frame); },
//                             .ended = [this](std::string why) { trouble("live connection ended", why); },
//                             .sendFailed = [this](std::string why) { trouble("live message not sent", why);
//                             }});
//   socket_->send(R"({"type":"connection_init"})");
//   socket_->close(WebSocket::normalClosure);
//
// Threading: main thread. Events arrive there on a later turn, never from inside `connect`, `send` or
// `close`. The real client is Platform/Linux/SoupWebSocketClient.h; tests use tests/Fakes/FakeWebSocket.h.
#pragma once

#include "Platform/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelloro {

struct WebSocketRequest {
    // A ws: or wss: address.
    std::string url;
    // Sent as "Sec-WebSocket-Protocol", joined with ", ", in this order.
    std::vector<std::string> protocols{};
    // The opening handshake must finish within this time.
    Seconds timeout{60};
    // A frame larger than this ends the connection; large enough for any notice the service sends.
    std::uint64_t maxIncomingPayload = 4 * 1024 * 1024;
};

class WebSocket {
public:
    static constexpr int normalClosure = 1000;
    static constexpr int goingAway = 1001;

    struct Events {
        // One text frame, as UTF-8; binary frames are not passed on.
        std::function<void(std::string)> text = [](std::string) {};
        // The connection ended without a close of ours: a failed handshake, a closed or lost
        // connection, a frame over the limit. Nothing follows.
        std::function<void(std::string why)> ended = [](std::string) {};
        // A frame could not be sent; `ended` may follow.
        std::function<void(std::string why)> sendFailed = [](std::string) {};
    };

    // Destroying a socket that is still open closes it with `goingAway`, silently.
    virtual ~WebSocket() = default;

    virtual void send(std::string text) = 0;
    // Closes with `code` and no reason; no event of this socket arrives after.
    virtual void close(int code) = 0;
};

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    [[nodiscard]] virtual std::unique_ptr<WebSocket> connect(WebSocketRequest request,
                                                             WebSocket::Events events) = 0;
};

} // namespace pelloro
