/*
 * Turns a portal method call into one callback, whichever of its asynchronous events settles it.
 * `call` subscribes to the predicted path, sends the method and hands back the request; the reply
 * then ends it with an error, adds a second subscription for another path, or changes nothing. A
 * Response on either path goes to `finish`, which passes the outcome on once. The reply and signal
 * handlers reach the request through weak pointers, so one dropped meanwhile is left alone.
 */
#include "Platform/Linux/PortalRequest.h"

#include <atomic>
#include <utility>

namespace pelloro {

PortalRequest::PortalRequest(GDBusConnection* connection, Done done)
    : connection_(Ref<GDBusConnection>::retain(connection)), done_(std::move(done)),
      cancel_(Ref<GCancellable>::adopt(g_cancellable_new())) {}

PortalRequest::~PortalRequest() {
    // Gives up a method call still waiting for its reply; once the reply is in, this has no
    // effect.
    g_cancellable_cancel(cancel_.get());
}

std::string PortalRequest::newToken() {
    static std::atomic<unsigned> next{0};
    // The counter alone keeps the tokens of this process apart: the third might read
    // "pelloro2718281_3". Letters, digits and underscores are all that an object path element may
    // hold.
    return "pelloro" + std::to_string(g_random_int()) + "_" + std::to_string(++next);
}

std::string PortalRequest::pathFor(GDBusConnection* connection, const char* kind, const std::string& token) {
    // The unique name without its colon, dots as underscores: ":1.42" is "1_42".
    std::string sender =
        g_dbus_connection_get_unique_name(connection) ? g_dbus_connection_get_unique_name(connection) : "";
    if (!sender.empty() && sender.front() == ':')
        sender.erase(0, 1);
    for (auto& c : sender)
        if (c == '.')
            c = '_';
    // Kind "request", sender "1_42" and token "pelloro7_1" give
    // "/org/freedesktop/portal/desktop/request/1_42/pelloro7_1".
    return std::string(objectPath) + "/" + kind + "/" + sender + "/" + token;
}

std::unique_ptr<PortalRequest> PortalRequest::call(GDBusConnection* connection, const char* interface,
                                                   const char* method, GVariant* parameters,
                                                   const std::string& token, Done done) {
    std::unique_ptr<PortalRequest> request(new PortalRequest(connection, std::move(done)));
    request->expected_ = pathFor(connection, "request", token);
    request->listen(request->expected_, request->response_);
    const auto ready =
        onReady(request->weak_.get(), [](PortalRequest& self, GObject* source, GAsyncResult* result) {
            Error error;
            const auto reply = Ref<GVariant>::adopt(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            // Without a reply there is no handle to wait on, so the error itself becomes the
            // outcome.
            if (!reply) {
                self.finish({2, {}, std::string(error.message())});
                return;
            }
            const char* handle = nullptr;
            g_variant_get(reply.get(), "(&o)", &handle);
            if (self.expected_ != handle)
                self.listen(handle, self.elsewhere_);
        });
    // The default time limit (-1) covers only the method's reply, not the wait for the Response.
    g_dbus_connection_call(connection, busName, objectPath, interface, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, request->cancel_.get(),
                           ready.callback, ready.data);
    return request;
}

void PortalRequest::listen(const std::string& path, SignalSubscription& subscription) {
    subscription = subscribe(connection_.get(), busName, "org.freedesktop.portal.Request", "Response",
                             path.c_str(), [weak = weak_.get()](GVariant* parameters) {
                                 PortalRequest* self = weak.get();
                                 // `g_variant_get` needs the exact type, so a Response of another
                                 // shape is ignored.
                                 if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
                                     return;
                                 Outcome outcome;
                                 GVariant* results = nullptr;
                                 g_variant_get(parameters, "(u@a{sv})", &outcome.response, &results);
                                 outcome.results = Ref<GVariant>::adopt(results);
                                 self->finish(std::move(outcome));
                             });
}

void PortalRequest::finish(Outcome outcome) {
    // Emptying `done_` first makes a second Response, or an error after one, stop here.
    auto done = std::exchange(done_, nullptr);
    if (!done)
        return;
    response_.reset();
    elsewhere_.reset();
    // `done` may drop this request: nothing of it is touched afterwards.
    done(std::move(outcome));
}

} // namespace pelloro
