// Web sockets for controller tests: each `connect` is recorded with its request, and the test plays
// the server's side: frames arrive with `receive`, the connection ends with `end`, a send fails with
// `failSend`. Events reach the owner at once, from inside those calls, as a later turn would deliver
// them; nothing reaches it after the socket was closed or destroyed.
//
//   FakeWebSocketClient sockets;
//   ... connection.start() ...
//   auto& socket = sockets.last();
//   EXPECT_EQ(socket.sent[0], R"({"type":"connection_init"})");
//   socket.receive(R"({"type":"connection_ack"})");
#pragma once

#include "Platform/WebSocket.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class FakeWebSocketClient final : public WebSocketClient {
public:
    struct Socket {
        WebSocketRequest request;
        WebSocket::Events events;
        std::vector<std::string> sent;
        // The close code, once closed (by `close` or by the socket's destruction).
        std::optional<int> closedWith;

        bool open() const { return !closedWith; }
        void receive(const std::string& frame) {
            if (open())
                events.text(frame);
        }
        void end(const std::string& why = "connection lost") {
            if (open()) {
                closedWith = 1006;
                events.ended(why);
            }
        }
        void failSend(const std::string& why = "send failed") {
            if (open())
                events.sendFailed(why);
        }
    };

    std::unique_ptr<WebSocket> connect(WebSocketRequest request, WebSocket::Events events) override {
        auto record =
            std::make_shared<Socket>(Socket{std::move(request), std::move(events), {}, std::nullopt});
        sockets_.push_back(record);
        return std::make_unique<Handle>(record);
    }

    std::size_t count() const { return sockets_.size(); }
    Socket& at(std::size_t index) { return *sockets_.at(index); }
    Socket& last() { return *sockets_.back(); }
    std::size_t openCount() const {
        std::size_t open = 0;
        for (const auto& socket : sockets_)
            open += socket->open() ? 1 : 0;
        return open;
    }

private:
    class Handle final : public WebSocket {
    public:
        explicit Handle(std::shared_ptr<Socket> socket) : socket_(std::move(socket)) {}
        ~Handle() override {
            if (socket_->open())
                socket_->closedWith = goingAway;
        }
        void send(std::string text) override {
            if (socket_->open())
                socket_->sent.push_back(std::move(text));
        }
        void close(int code) override {
            if (socket_->open())
                socket_->closedWith = code;
        }

    private:
        std::shared_ptr<Socket> socket_;
    };

    std::vector<std::shared_ptr<Socket>> sockets_;
};

} // namespace pelloro
