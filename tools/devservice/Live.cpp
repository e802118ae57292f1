#include "Live.h"

#include "PelloroCore/InternetDate.h"
#include "Platform/Linux/Ownership.h"

#include <chrono>
#include <list>
#include <openssl/evp.h>

namespace pelloro::devservice {

namespace {

constexpr const char* subProtocol = "aws-appsync-event-ws";

// The token carried in the "header-" protocol, or none.
std::optional<std::string> headerToken(const char* protocols) {
    if (!protocols)
        return std::nullopt;
    std::string_view rest = protocols;
    const auto at = rest.find("header-");
    if (at == rest.npos)
        return std::nullopt;
    std::string encoded(
        rest.substr(at + 7, rest.find(',', at) == rest.npos ? rest.npos : rest.find(',', at) - at - 7));
    for (auto& c : encoded)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (encoded.size() % 4)
        encoded += '=';
    std::string decoded(encoded.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(encoded.data()),
                                  static_cast<int>(encoded.size()));
    if (n < 0)
        return std::nullopt;
    decoded.resize(static_cast<std::size_t>(n));
    while (!decoded.empty() && decoded.back() == '\0')
        decoded.pop_back();
    const auto json = nlohmann::json::parse(decoded, nullptr, false);
    if (!json.is_object() || !json.contains("Authorization") || !json["Authorization"].is_string())
        return std::nullopt;
    return json["Authorization"].get<std::string>();
}

} // namespace

struct Live::Impl {
    struct Socket {
        Ref<SoupWebsocketConnection> connection;
        bool subscribed = false;
        std::vector<SignalConnection> signals;
    };

    explicit Impl(ServiceState& serviceState) : state(serviceState) {}

    ServiceState& state;
    std::list<Socket> sockets;
    nlohmann::json sent = nlohmann::json::array();
    double keepAlive = 60;
    bool stalled = false;
    bool refuseNext = false;
    Source keepAliveTimer;
    int nextNotice = 1;
    // Mail ids differ from one run of the service to the next: the app remembers the ids it has shown,
    // and would take a new run's "dev-mail-1" for one it already showed.
    const std::string run = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());

    void send(Socket& socket, const nlohmann::json& message) {
        if (soup_websocket_connection_get_state(socket.connection.get()) != SOUP_WEBSOCKET_STATE_OPEN)
            return;
        const auto text = message.dump();
        sent.push_back(message);
        soup_websocket_connection_send_text(socket.connection.get(), text.c_str());
    }

    void armKeepAlive() {
        keepAliveTimer = Source::timeout(static_cast<guint>(keepAlive * 1000), [this]() -> gboolean {
            if (!stalled)
                for (auto& socket : sockets)
                    if (socket.subscribed)
                        send(socket, {{"type", "ka"}});
            return G_SOURCE_CONTINUE;
        });
    }

    void opened(SoupServerMessage* message, SoupWebsocketConnection* connection) {
        // Sockets closed since the last opening go now, outside their own handlers.
        sockets.remove_if([](const Socket& old) {
            return soup_websocket_connection_get_state(old.connection.get()) == SOUP_WEBSOCKET_STATE_CLOSED;
        });
        const auto token = headerToken(soup_message_headers_get_list(
            soup_server_message_get_request_headers(message), "Sec-WebSocket-Protocol"));
        if (!token || !token->starts_with("dev-token-")) {
            soup_websocket_connection_close(connection, 4401, "no ticket");
            return;
        }
        auto& socket = sockets.emplace_back();
        socket.connection = Ref<SoupWebsocketConnection>::retain(connection);
        soup_websocket_connection_set_max_incoming_payload_size(connection, 1024 * 1024);
        const auto at = std::prev(sockets.end());
        socket.signals.push_back(
            connect(connection, "message", [this, at](SoupWebsocketConnection*, gint type, GBytes* bytes) {
                if (type != SOUP_WEBSOCKET_DATA_TEXT)
                    return;
                gsize size = 0;
                const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                received(*at, std::string(data ? data : "", size));
            }));
        socket.signals.push_back(
            connect(connection, "closed", [at](SoupWebsocketConnection*) { at->subscribed = false; }));
    }

    void received(Socket& socket, const std::string& text) {
        const auto message = nlohmann::json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("type"))
            return;
        const auto type = message["type"];
        if (type == "connection_init") {
            send(socket, {{"type", "connection_ack"},
                          {"connectionTimeoutMs", static_cast<std::int64_t>(keepAlive * 1000)}});
        } else if (type == "subscribe") {
            if (refuseNext) {
                refuseNext = false;
                send(socket, {{"type", "subscribe_error"},
                              {"id", message.value("id", "")},
                              {"errors", {{{"errorType", "UnauthorizedException"}}}}});
                return;
            }
            socket.subscribed = true;
            send(socket, {{"type", "subscribe_success"}, {"id", message.value("id", "")}});
        }
    }

    nlohmann::json completed(nlohmann::json notice) {
        if (notice.value("kind", "") != "mail")
            return notice;
        const auto n = std::to_string(nextNotice++);
        const auto now =
            std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
        const nlohmann::json defaults{
            {"id", "dev-mail-" + run + "-" + n},
            {"at", InternetDate::formatWithFractions(now)},
            {"businessId", "dev-business"},
            {"threadId", "dev-thread-" + n},
            {"title", "Pelloro"},
            {"subject", "A message from the stand-in service"},
            {"preview", "This notice came over the live connection."},
            {"from", {{"name", "Dev Sender"}, {"address", "sender@dev.example"}}},
            {"url", "http" + state.liveOrigin.substr(2) + "/inbox/t/dev-thread-" + n}};
        for (const auto& [key, value] : defaults.items())
            if (!notice.contains(key))
                notice[key] = value;
        return notice;
    }
};

Live::Live(ServiceState& state) : impl_(std::make_unique<Impl>(state)) {}
Live::~Live() = default;

void Live::attach(SoupServer* server) {
    static const char* protocols[] = {subProtocol, nullptr};
    soup_server_add_websocket_handler(
        server, "/event/realtime", nullptr, const_cast<char**>(protocols),
        // Only sockets whose protocol header carries a ticket's token stay open.
        [](SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* connection,
           gpointer data) { static_cast<Impl*>(data)->opened(message, connection); },
        impl_.get(), nullptr);
    impl_->armKeepAlive();
}

int Live::send(const nlohmann::json& notice) {
    int to = 0;
    for (auto& socket : impl_->sockets)
        if (socket.subscribed) {
            impl_->send(socket, {{"type", "data"}, {"id", "dev"}, {"event", notice.dump()}});
            ++to;
        }
    return to;
}

void Live::installControl(Router& router) {
    auto& impl = *impl_;
    router.add("POST", "/_control/live/notice", [this, &impl](const Request& request) {
        auto notice = request.jsonObject();
        if (!notice || !notice->contains("kind"))
            return Answer::error(400, "bad_request", "A notice is an object with a \"kind\".");
        const auto whole = impl.completed(*notice);
        impl.state.notices.push_back(whole);
        const int to = send(whole);
        return Answer::json({{"ok", true}, {"sockets", to}, {"notice", whole}});
    });
    router.add("POST", "/_control/live/fault", [&impl](const Request& request) {
        const auto fault = request.jsonObject().value_or(nlohmann::json::object());
        if (fault.value("stall", false) || fault.contains("stall"))
            impl.stalled = fault.value("stall", false);
        if (fault.value("refuse", false))
            impl.refuseNext = true;
        for (auto& socket : impl.sockets) {
            if (fault.value("malformed", false) &&
                soup_websocket_connection_get_state(socket.connection.get()) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_send_text(socket.connection.get(),
                                                    "{\"type\": \"data\", \"event\": ");
            if (fault.value("drop", false) &&
                soup_websocket_connection_get_state(socket.connection.get()) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(socket.connection.get(), 1011, nullptr);
        }
        return Answer::json({{"ok", true}});
    });
    router.add("POST", "/_control/live/keepalive", [&impl](const Request& request) {
        const auto body = request.jsonObject();
        if (!body || !(*body)["seconds"].is_number() || (*body)["seconds"].get<double>() <= 0)
            return Answer::error(400, "bad_request", "{\"seconds\": N} expected.");
        impl.keepAlive = (*body)["seconds"].get<double>();
        impl.armKeepAlive();
        return Answer::json({{"ok", true}});
    });
    router.add("GET", "/_control/live", [&impl](const Request&) {
        int open = 0, subscribed = 0;
        for (const auto& socket : impl.sockets) {
            open += soup_websocket_connection_get_state(socket.connection.get()) == SOUP_WEBSOCKET_STATE_OPEN;
            subscribed += socket.subscribed;
        }
        return Answer::json({{"open", open}, {"subscribed", subscribed}, {"sent", impl.sent}});
    });
}

} // namespace pelloro::devservice
