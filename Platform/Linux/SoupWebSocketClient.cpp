/*
 * Opens web sockets on a shared libsoup session and reports incoming text, failed sends and the
 * end of a connection through the owner's callbacks. The socket is handed out while its handshake
 * still runs, so texts sent early are queued and flushed in order once it opens. A bad address, a
 * failed handshake and a close by the server all lead to ended(), which reports once. finished_ is
 * set there and in close(), and silences whatever arrives later. An owner may destroy the socket
 * from inside a callback, so callbacks are copied before they are called.
 */
#include "Platform/Linux/SoupWebSocketClient.h"

#include "Platform/Linux/Ownership.h"

#include <cmath>
#include <deque>
#include <libsoup/soup.h>
#include <vector>

namespace pelloro {

struct SoupWebSocketClient::Impl {
    Ref<SoupSession> session = Ref<SoupSession>::adopt(soup_session_new());
};

namespace {

// The http form of a ws address: libsoup opens web sockets over an ordinary request.
std::string httpAddress(const std::string& url) {
    if (url.starts_with("ws://"))
        return "http://" + url.substr(5);
    if (url.starts_with("wss://"))
        return "https://" + url.substr(6);
    return url;
}

class SoupWebSocket final : public WebSocket {
public:
    SoupWebSocket(SoupSession* session, WebSocketRequest request, Events events)
        : events_(std::move(events)), maxPayload_(request.maxIncomingPayload) {
        auto message = Ref<SoupMessage>::adopt(soup_message_new("GET", httpAddress(request.url).c_str()));
        // libsoup gives null for an address it can't parse. The report waits for the main loop,
        // because the owner doesn't hold the socket yet while the constructor runs.
        if (!message) {
            endSoon("not a web-socket address");
            return;
        }
        std::vector<const char*> protocols;
        for (const auto& protocol : request.protocols)
            protocols.push_back(protocol.c_str());
        // libsoup reads the list up to the null. The pointers borrow from request, which lives
        // until the constructor returns.
        protocols.push_back(nullptr);
        // Rounded up to whole milliseconds within 0 to 1e9: 1.5 s gives 1500, and 0.0004 s gives 1
        // rather than 0.
        const double ms = std::clamp(request.timeout.count() * 1000.0, 0.0, 1e9);
        timer_ = Source::timeout(static_cast<guint>(std::ceil(ms)), [this]() -> gboolean {
            // The cancelled handshake finishes with G_IO_ERROR_CANCELLED, which the completion
            // below words as a time-out. close() cancels too, but has set finished_ by then, so
            // ended() stays silent.
            g_cancellable_cancel(cancellable_.get());
            timer_ = Source();
            return G_SOURCE_REMOVE;
        });
        const auto ready = onReady(weak_.get(), [](SoupWebSocket& self, GObject* source,
                                                   GAsyncResult* result) {
            Error error;
            auto connection = Ref<SoupWebsocketConnection>::adopt(
                soup_session_websocket_connect_finish(SOUP_SESSION(source), result, error.out()));
            self.timer_ = Source();
            if (!connection) {
                self.ended(error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "the opening handshake timed out"
                                                                           : error.message());
                return;
            }
            self.opened(std::move(connection));
        });
        soup_session_websocket_connect_async(session, message.get(), nullptr,
                                             const_cast<char**>(protocols.data()), G_PRIORITY_DEFAULT,
                                             cancellable_.get(), ready.callback, ready.data);
    }

    ~SoupWebSocket() override { close(goingAway); }

    // Before the handshake is done the text only joins the queue; after the end it is dropped
    // without a report. A connection that is already closing reports sendFailed from the main
    // loop, not from inside this call.
    void send(std::string text) override {
        if (finished_)
            return;
        if (!connection_) {
            queued_.push_back(std::move(text));
            return;
        }
        if (soup_websocket_connection_get_state(connection_.get()) != SOUP_WEBSOCKET_STATE_OPEN) {
            failSendSoon("the connection is not open");
            return;
        }
        soup_websocket_connection_send_text(connection_.get(), text.c_str());
    }

    void close(int code) override {
        if (finished_)
            return;
        // Set before anything is cancelled, so an owner that closes the socket itself gets no
        // ended event for it.
        finished_ = true;
        g_cancellable_cancel(cancellable_.get());
        timer_ = Source();
        soon_ = Source();
        signals_.clear();
        if (connection_ &&
            soup_websocket_connection_get_state(connection_.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
            // The connection lives on until the closing handshake is over (libsoup bounds it), so the
            // server hears the code.
            pelloro::connect(connection_.get(), "closed", connection_.get(),
                             [keep = connection_](SoupWebsocketConnection*) mutable { keep.reset(); });
            soup_websocket_connection_close(connection_.get(), static_cast<gushort>(code), nullptr);
        }
    }

private:
    void opened(Ref<SoupWebsocketConnection> connection) {
        connection_ = std::move(connection);
        soup_websocket_connection_set_max_incoming_payload_size(connection_.get(), maxPayload_);
        // No pings of our own: the service's keep-alives are what the owner watches.
        soup_websocket_connection_set_keepalive_interval(connection_.get(), 0);
        signals_.push_back(
            connect(connection_.get(), "message", [this](SoupWebsocketConnection*, gint type, GBytes* bytes) {
                if (type != SOUP_WEBSOCKET_DATA_TEXT || finished_)
                    return;
                gsize size = 0;
                const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                // A copy: the owner may drop this socket from inside.
                auto text = events_.text;
                text(std::string(data ? data : "", size));
            }));
        signals_.push_back(
            connect(connection_.get(), "error", [this](SoupWebsocketConnection*, GError* error) {
                // Only remembered here: the "closed" handler reports it in place of the close
                // code. Without an error, code 1000 reads "closed by the server (1000)".
                lastError_ = error ? error->message : "web-socket error";
            }));
        signals_.push_back(connect(connection_.get(), "closed", [this](SoupWebsocketConnection* closed) {
            const auto code = soup_websocket_connection_get_close_code(closed);
            ended(!lastError_.empty() ? lastError_ : "closed by the server (" + std::to_string(code) + ")");
        }));
        // connection_ is set by now, so send() passes these on instead of queueing them again.
        auto waiting = std::move(queued_);
        for (auto& text : waiting)
            send(std::move(text));
    }

    void ended(std::string why) {
        if (finished_)
            return;
        finished_ = true;
        signals_.clear();
        // The owner may drop this socket from inside: nothing of it is touched after.
        auto events = events_;
        events.ended(std::move(why));
    }

    void endSoon(std::string why) {
        // A zero time-out runs on the next turn of the main loop, after the caller has returned.
        soon_ = Source::timeout(0, [this, why = std::move(why)]() -> gboolean {
            soon_ = Source();
            ended(why);
            return G_SOURCE_REMOVE;
        });
    }

    void failSendSoon(std::string why) {
        soon_ = Source::timeout(0, [this, why = std::move(why)]() -> gboolean {
            auto events = events_;
            soon_ = Source();
            // The socket may have ended or been closed since the send failed; the owner then hears
            // nothing of it.
            if (!finished_)
                events.sendFailed(why);
            return G_SOURCE_REMOVE;
        });
    }

    Events events_;
    std::uint64_t maxPayload_;
    Ref<GCancellable> cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    Ref<SoupWebsocketConnection> connection_;
    std::deque<std::string> queued_;
    std::vector<SignalConnection> signals_;
    std::string lastError_;
    Source timer_;
    Source soon_;
    bool finished_ = false;

    // Members are destroyed in reverse order, so weak pointers expire before the other members go.
    WeakPtrFactory<SoupWebSocket> weak_{this}; // last
};

} // namespace

SoupWebSocketClient::SoupWebSocketClient() : impl_(std::make_unique<Impl>()) {}
SoupWebSocketClient::~SoupWebSocketClient() = default;

std::unique_ptr<WebSocket> SoupWebSocketClient::connect(WebSocketRequest request, WebSocket::Events events) {
    return std::make_unique<SoupWebSocket>(impl_->session.get(), std::move(request), std::move(events));
}

} // namespace pelloro
