// `WebSocketClient` on libsoup-3: one session of its own (no cookies, no cache), the offered
// sub-protocols in "Sec-WebSocket-Protocol", the opening handshake cut off after the request's
// time-out, and libsoup's incoming payload limit raised to the request's, so a large notice does not
// end the connection.
//
// Threading: main thread, whose GLib default main context runs the sockets.
#pragma once

#include "Platform/WebSocket.h"

#include <memory>

namespace pelloro {

class SoupWebSocketClient final : public WebSocketClient {
public:
    SoupWebSocketClient();
    ~SoupWebSocketClient() override;
    SoupWebSocketClient(const SoupWebSocketClient&) = delete;
    SoupWebSocketClient& operator=(const SoupWebSocketClient&) = delete;

    std::unique_ptr<WebSocket> connect(WebSocketRequest request, WebSocket::Events events) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pelloro
