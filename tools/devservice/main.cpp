// devservice: a local stand-in for the service and the download host, for tests and for trying the
// app on a machine without the service. Not part of the product.
//
//   devservice [--port N] [--download-dir DIR] [--session VALUE] [--bench-rows N]
//   devservice --browse URL        (a stand-in browser for the Google sign-in, see Browser.h)
//
// Listens on 127.0.0.1 only (port 0, the default, picks a free one) and prints
// "listening on http://127.0.0.1:PORT" on stdout before anything else, so a test can read the port.
// --bench-rows serves the benchmarks' inbox of N conversations (see Inbox.h). SIGTERM or SIGINT ends
// it. See Service.h for the API it answers and Control.h for the test's own.
#include "Browser.h"
#include "Control.h"
#include "Downloads.h"
#include "FaultScript.h"
#include "Inbox.h"
#include "Live.h"
#include "Platform/Linux/Ownership.h"
#include "Router.h"
#include "Service.h"

#include <charconv>
#include <cstdio>
#include <glib-unix.h>
#include <iostream>
#include <libsoup/soup.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Options {
    unsigned port = 0;
    std::optional<std::string> downloadDir;
    std::optional<std::string> session;
    unsigned benchRows = 0;
};

std::optional<unsigned> number(std::string_view value, unsigned most) {
    unsigned read = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
    if (error != std::errc() || end != value.data() + value.size() || read > most)
        return std::nullopt;
    return read;
}

std::optional<Options> readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            const auto port = number(argv[++i], 65535);
            if (!port)
                return std::nullopt;
            options.port = *port;
        } else if (arg == "--bench-rows" && hasValue) {
            const auto rows = number(argv[++i], 100000);
            if (!rows)
                return std::nullopt;
            options.benchRows = *rows;
        } else if (arg == "--download-dir" && hasValue) {
            options.downloadDir = argv[++i];
        } else if (arg == "--session" && hasValue) {
            options.session = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    using namespace pelloro;
    using namespace pelloro::devservice;
    if (argc == 3 && std::string_view(argv[1]) == "--browse")
        return browse(argv[2]);
    const auto options = readOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: devservice [--port N] [--download-dir DIR] [--session VALUE] [--bench-rows N]\n";
        return 2;
    }

    const auto server = Ref<SoupServer>::adopt(
        static_cast<SoupServer*>(soup_server_new("server-header", "devservice ", nullptr)));
    Error error;
    if (!soup_server_listen_local(server.get(), options->port, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
        std::cerr << "devservice: cannot listen: " << error.message() << "\n";
        return 1;
    }
    unsigned port = 0;
    GSList* uris = soup_server_get_uris(server.get());
    if (uris)
        port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    ServiceState state;
    if (options->session)
        state.session = *options->session;
    state.liveOrigin = "ws://127.0.0.1:" + std::to_string(port);
    FaultScript faults;
    Router router(faults);
    Live live(state);
    Service service(state, [&live](const nlohmann::json& notice) { live.send(notice); });
    service.install(router);
    SignInState signIns;
    installInbox(router, state, signIns, options->benchRows);
    installControl(router, faults, state);
    live.installControl(router);
    live.attach(server.get());
    Downloads downloads(options->downloadDir);
    router.setFallback([&downloads](const Request& request) { return downloads.serve(request); });
    router.attach(server.get());

    std::cout << "listening on http://127.0.0.1:" << port << std::endl;

    const MainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    auto quit = [&loop]() -> gboolean {
        g_main_loop_quit(loop.get());
        return G_SOURCE_REMOVE;
    };
    const auto terminated = Source::attach(g_unix_signal_source_new(SIGTERM), quit);
    const auto interrupted = Source::attach(g_unix_signal_source_new(SIGINT), quit);
    g_main_loop_run(loop.get());
    soup_server_disconnect(server.get());
    return 0;
}
