/*
 * Runs a dbus-daemon for one test and makes blocking calls over it. start writes a temporary
 * configuration, spawns the daemon and reads its address from the daemon's standard output;
 * connect opens connections to that address, and the destructor ends the daemon. callAndWait sends
 * its call asynchronously and turns the default main context through runUntil, so a service living
 * on the same thread can answer while the caller waits.
 */
#include "Support/PrivateBus.h"

#include "Support/MainLoop.h"

#include <glib/gstdio.h>

namespace pelloro {

namespace {

// A session bus that starts no services and lets every client own and see everything.
constexpr const char* configuration =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The configuration as a file, gone again with this.
class ConfigurationFile {
public:
    // path() is null when the file could not be made or filled; start takes that as failure, with
    // the reason already in why.
    explicit ConfigurationFile(std::string& why) {
        gchar* path = nullptr;
        Error error;
        const UniqueFd fd(g_file_open_tmp("pelloro-bus-XXXXXX.conf", &path, error.out()));
        path_.reset(path);
        if (!fd || !g_file_set_contents(path, configuration, -1, error.out())) {
            why = std::string("no bus configuration file: ") + error.message();
            path_.reset();
        }
    }
    ~ConfigurationFile() {
        if (path_)
            g_unlink(path_.get());
    }
    ConfigurationFile(const ConfigurationFile&) = delete;
    ConfigurationFile& operator=(const ConfigurationFile&) = delete;

    const char* path() const { return path_.get(); }

private:
    GFreePtr<> path_;
};

} // namespace

std::unique_ptr<PrivateBus> PrivateBus::start(std::string& why) {
    if (!GFreePtr<>(g_find_program_in_path("dbus-daemon"))) {
        why = "dbus-daemon is not installed; the test needs a message bus of its own";
        return nullptr;
    }
    // Lives until start returns, so the file is there for as long as the daemon needs to read it.
    const ConfigurationFile config(why);
    if (!config.path())
        return nullptr;
    const std::string configArgument = std::string("--config-file=") + config.path();
    Error error;
    // --nofork keeps the bus in the process that GSubprocess tracks, which the destructor can then
    // kill; --print-address=1 sends the address to the piped standard output.
    auto daemon = Ref<GSubprocess>::adopt(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out(),
                                                           "dbus-daemon", configArgument.c_str(), "--nofork",
                                                           "--print-address=1", nullptr));
    if (!daemon) {
        why = std::string("dbus-daemon did not start: ") + error.message();
        return nullptr;
    }
    // The daemon has read its configuration once it gives its address.
    const auto lines =
        Ref<GDataInputStream>::adopt(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon.get())));
    const GFreePtr<> line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, error.out()));
    // Made before the address is checked, so that returning null also runs the destructor, which
    // ends the daemon.
    std::unique_ptr<PrivateBus> bus(new PrivateBus(std::move(daemon), line ? line.get() : ""));
    if (bus->address_.empty()) {
        why = std::string("dbus-daemon gave no address: ") + error.message();
        return nullptr;
    }
    return bus;
}

PrivateBus::~PrivateBus() {
    g_subprocess_force_exit(daemon_.get());
    g_subprocess_wait(daemon_.get(), nullptr, nullptr);
}

Ref<GDBusConnection> PrivateBus::connect() const {
    // The message bus flag has GDBus say Hello, which gets the connection its unique name.
    auto connection = Ref<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    return connection;
}

Ref<GVariant> callAndWait(GDBusConnection* connection, const std::string& destination, const char* path,
                          const char* interface, const char* method, GVariant* parameters,
                          std::string* error) {
    // Shared with the callback, which may come after a test that gave up waiting.
    struct Outcome {
        bool done = false;
        Ref<GVariant> reply;
        std::string failure = "no answer within the test's bound";
    };
    const auto outcome = std::make_shared<Outcome>();
    const auto ready = onReady([outcome](GObject* source, GAsyncResult* result) {
        Error callError;
        outcome->reply = Ref<GVariant>::adopt(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, callError.out()));
        // The call has an outcome now, so the timeout text goes. failure ends empty on success,
        // holds a name such as org.freedesktop.DBus.Error.UnknownMethod, or the plain message when
        // the error has no D-Bus name.
        outcome->failure.clear();
        if (callError) {
            const GFreePtr<> remote(g_dbus_error_get_remote_error(callError.get()));
            outcome->failure = remote ? remote.get() : callError.message();
        }
        outcome->done = true;
    });
    // A floating parameters value is consumed here. NO_AUTO_START makes a call to an unowned name
    // fail instead of asking the bus to start its owner.
    g_dbus_connection_call(connection, destination.c_str(), path, interface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, ready.callback, ready.data);
    // The result is not needed: after a timeout, outcome still holds its initial text and an empty
    // reply.
    runUntil([&] { return outcome->done; });
    if (error)
        *error = outcome->failure;
    return outcome->reply;
}

} // namespace pelloro
