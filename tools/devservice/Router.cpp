#include "Router.h"

#include "Platform/AtomicFile.h"

#include <memory>
#include <system_error>

namespace pelloro::devservice {

namespace {

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> segments;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        const auto end = path.find('/');
        segments.emplace_back(path.substr(0, end));
        path = end == path.npos ? std::string_view{} : path.substr(end);
    }
    return segments;
}

bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& segments,
             std::map<std::string, std::string>& params) {
    if (pattern.size() != segments.size())
        return false;
    std::map<std::string, std::string> found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto& want = pattern[i];
        if (want.size() > 2 && want.front() == '{' && want.back() == '}')
            found[want.substr(1, want.size() - 2)] = segments[i];
        else if (want != segments[i])
            return false;
    }
    params = std::move(found);
    return true;
}

Request readRequest(SoupServerMessage* message) {
    Request request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    const GFreePtr<> path(g_uri_unescape_string(g_uri_get_path(uri), nullptr));
    request.path = path ? path.get() : g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        request.query = query;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer data) {
            static_cast<Request*>(data)->headers.emplace_back(name, value);
        },
        &request);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->length > 0)
        request.body.assign(body->data, static_cast<std::size_t>(body->length));
    return request;
}

// Closes the connection under the message: the client sees the exchange end without an answer, or
// after a head that promised more than came.
void cutOff(SoupServerMessage* message, std::string partial) {
    const auto stream = Ref<GIOStream>::adopt(soup_server_message_steal_connection(message));
    if (!stream)
        return;
    if (!partial.empty())
        g_output_stream_write_all(g_io_stream_get_output_stream(stream.get()), partial.data(), partial.size(),
                                  nullptr, nullptr, nullptr);
    g_io_stream_close(stream.get(), nullptr, nullptr);
}

// The served file's bytes; none when it cannot be read.
std::string readFile(const std::string& path) {
    try {
        return AtomicFile::read(path, AtomicFile::anySize);
    } catch (const std::system_error&) {
        return {};
    }
}

// `normal` is what the path answers without the fault; a fault with no body of its own cuts that
// answer's bytes (a served file's included), so a download can break off part-way.
std::string partialAnswer(const Fault& fault, const Answer& normal) {
    std::string body;
    if (fault.malformed)
        body = malformedBody;
    else if (fault.body)
        body = *fault.body;
    else if (normal.filePath)
        body = readFile(*normal.filePath);
    else
        body = normal.body;
    const auto cut = std::min<std::size_t>(body.size(), static_cast<std::size_t>(*fault.dropAfterBytes));
    std::string head = "HTTP/1.1 " + std::to_string(fault.status.value_or(200)) + " Cut Off\r\n";
    for (const auto& [name, value] : fault.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return head + body.substr(0, cut);
}

} // namespace

bool loopbackHost(std::string_view host) {
    std::string_view name = host;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == host.npos)
            return false;
        name = host.substr(0, close + 1);
    } else if (const auto colon = host.find(':'); colon != host.npos) {
        name = host.substr(0, colon);
    }
    const auto port = host.substr(name.size());
    if (!port.empty()) {
        const auto digits = port.substr(1);
        if (port.front() != ':' || digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != digits.npos)
            return false;
    }
    return name == "127.0.0.1" || name == "[::1]" ||
           g_ascii_strcasecmp(std::string(name).c_str(), "localhost") == 0;
}

void respond(SoupServerMessage* message, const Answer& answer) {
    auto* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (answer.filePath) {
        Error error;
        const Owned<GMappedFile, g_mapped_file_unref> mapped(
            g_mapped_file_new(answer.filePath->c_str(), FALSE, error.out()));
        if (!mapped) {
            respond(message,
                    Answer::error(500, "unreadable", error ? error.message() : "cannot read the file"));
            return;
        }
        const BytesPtr bytes(g_mapped_file_get_bytes(mapped.get()));
        soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
        soup_message_headers_set_content_type(headers, answer.contentType.c_str(), nullptr);
        auto* body = soup_server_message_get_response_body(message);
        if (answer.chunked) {
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
            const gsize size = g_bytes_get_size(bytes.get());
            for (gsize offset = 0; offset < size; offset += 16 * 1024) {
                const BytesPtr piece(
                    g_bytes_new_from_bytes(bytes.get(), offset, std::min<gsize>(16 * 1024, size - offset)));
                soup_message_body_append_bytes(body, piece.get());
            }
            soup_message_body_complete(body);
        } else {
            soup_message_body_append_bytes(body, bytes.get());
        }
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
    soup_server_message_set_response(message, answer.body.empty() ? nullptr : answer.contentType.c_str(),
                                     SOUP_MEMORY_COPY, answer.body.data(), answer.body.size());
}

void Router::add(std::string method, std::string pattern, Handler handler) {
    routes_.push_back({std::move(method), split(pattern), std::move(handler)});
}

Router::~Router() {
    if (server_)
        soup_server_remove_handler(server_.get(), nullptr);
}

void Router::attach(SoupServer* server) {
    server_ = Ref<SoupServer>::retain(server);
    soup_server_add_handler(server, nullptr, &Router::serve, this, nullptr);
}

void Router::serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
    static_cast<Router*>(self)->handle(message);
}

Answer Router::route(Request request) const {
    const auto segments = split(request.path);
    bool pathKnown = false;
    for (const auto& route : routes_) {
        std::map<std::string, std::string> params;
        if (!matches(route.segments, segments, params))
            continue;
        pathKnown = true;
        if (route.method != request.method)
            continue;
        request.params = std::move(params);
        return route.handler(request);
    }
    if (pathKnown)
        return Answer::error(405, "method_not_allowed", request.method + " is not allowed here");
    if (fallback_ && (request.method == "GET" || request.method == "HEAD"))
        return fallback_(request);
    return Answer::error(404, "not_found", "No such path: " + request.path);
}

void Router::handle(SoupServerMessage* message) {
    Request request = readRequest(message);
    if (request.path.starts_with("/_control/")) {
        const auto host = request.header("Host");
        respond(message,
                host && loopbackHost(*host)
                    ? route(std::move(request))
                    : Answer::error(403, "forbidden", "The control API answers loopback hosts only."));
        return;
    }
    requests_.push_back(request);
    auto fault = faults_.take(request.method, request.path);
    if (!fault) {
        respond(message, route(std::move(request)));
        return;
    }
    if (fault->delayMs <= 0) {
        play(message, request, *fault);
        return;
    }
    // Held until the delay is over; a client that gave up meanwhile leaves nothing to answer.
    auto& delayed = *delayed_.emplace_back(std::make_unique<Delayed>(
        Delayed{Ref<SoupServerMessage>::retain(message), request, *fault, false, {}, {}}));
    delayed.finishedSignal =
        connect(message, "finished", [&delayed](SoupServerMessage*) { delayed.finished = true; });
    soup_server_message_pause(message);
    delayed.timer = Source::timeout(static_cast<guint>(fault->delayMs), [this, &delayed]() -> gboolean {
        if (!delayed.finished) {
            auto* held = delayed.message.get();
            const bool answered = play(held, delayed.request, delayed.fault);
            if (answered && !delayed.finished)
                soup_server_message_unpause(held);
        }
        std::erase_if(delayed_, [&](const auto& entry) { return entry.get() == &delayed; });
        return G_SOURCE_REMOVE;
    });
}

bool Router::play(SoupServerMessage* message, const Request& request, const Fault& fault) {
    if (fault.drop) {
        cutOff(message, {});
        return false;
    }
    if (fault.dropAfterBytes) {
        cutOff(message, partialAnswer(fault, fault.body || fault.malformed ? Answer{} : route(request)));
        return false;
    }
    if (!fault.answersItself()) {
        respond(message, route(request));
        return true;
    }
    Answer answer;
    answer.status = fault.status.value_or(200);
    answer.headers = fault.headers;
    answer.body = fault.malformed ? std::string(malformedBody) : fault.body.value_or("");
    respond(message, answer);
    return true;
}

} // namespace pelloro::devservice
