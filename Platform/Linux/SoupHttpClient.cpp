/*
 * Carries out HTTP requests and downloads over one shared libsoup session, each as an Exchange
 * that chains asynchronous steps. The client checks the request, builds the message and calls
 * `start`; from there the path is `sent`, `headersArrived`, then `read` and `chunkArrived` in turn
 * until `bodyEnded` or `fail`. SendExchange gathers the body in memory, while DownloadExchange
 * writes each chunk out before it reads the next. All the ways to end an exchange set the same
 * finished flag, which each step checks before it goes on. A request turned down before sending
 * still reports later, through a timer, so the caller's callback does not run inside `send` or
 * `download`.
 */
#include "Platform/Linux/SoupHttpClient.h"

#include "Platform/Linux/Ownership.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <gio/gunixoutputstream.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <vector>

namespace pelloro {

namespace {

// The most that one read asks for: a body of 150000 bytes takes at least three reads.
constexpr gsize chunkSize = 64 * 1024;

// RFC 9110 token characters: what a method or a header name may be made of.
bool isToken(std::string_view text) {
    // Bytes from 0x80 up pass neither test below, so a name with an accented letter is refused, as
    // is an empty one.
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x80 && g_ascii_isalnum(static_cast<gchar>(c))) ||
               extra.find(c) != std::string_view::npos;
    });
}

// A value with a line break would let one header smuggle in others.
bool isFieldValue(std::string_view text) {
    // The length 3 is given because a string_view made from the bare literal would stop before the
    // NUL and let that byte through.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
}

// Answers the first problem found, or none. For a bad header the text gives the field's name and
// leaves out its value.
std::optional<std::string> requestProblem(const std::string& method, const HttpHeaders& headers) {
    if (!isToken(method))
        return "not an HTTP method: " + method;
    for (const auto& [name, value] : headers)
        if (!isToken(name) || !isFieldValue(value))
            return "not a valid header field: " + name;
    return std::nullopt;
}

// Only absolute http and https addresses with a host are requests this client makes.
UriPtr parseAddress(const std::string& url, std::string& problem) {
    // `problem` is written only when the result is null.
    Error error;
    UriPtr uri(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), error.out()));
    if (!uri) {
        problem = "not an address: " + std::string(error ? error.message() : url);
        return nullptr;
    }
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    if (!scheme || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0) ||
        !host || !*host) {
        problem = "not an http or https address: " + url;
        return nullptr;
    }
    return uri;
}

// A header that came several times gives several entries, in the order received; nothing is joined
// or dropped.
HttpHeaders collectHeaders(SoupMessageHeaders* headers) {
    HttpHeaders out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            // The lambda captures nothing, since libsoup takes a plain function pointer; the list
            // travels through `data`.
            static_cast<HttpHeaders*>(data)->emplace_back(name, value);
        },
        &out);
    return out;
}

// One request under way. Exactly one asynchronous step is pending at any time, and it holds the
// exchange strongly; the handle, the timer and the client hold it weakly. Once `finished` is set no
// callback of the caller runs again, and the steps still pending only let go of the exchange.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    virtual ~Exchange() = default;

    void start(SoupSession* session, Ref<SoupMessage> message) {
        message_ = std::move(message);
        // Armed before sending, so the limit also covers looking up the host and connecting.
        armTimer();
        const auto ready = keep(&Exchange::sent);
        soup_session_send_async(session, message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
                                ready.callback, ready.data);
    }

    // The request could not even be made; the caller hears about it on a later turn all the same.
    // Nothing else is pending, so the timer holds the exchange until then (or until cancelled).
    void failSoon(HttpFailure failure) {
        early_ = std::move(failure);
        // Zero seconds means the next turn of the main loop, after `send` or `download` has
        // returned its handle.
        timeout_ = Seconds(0);
        armTimer();
        // The timer's own lambda holds only a weak pointer. Without this reference the exchange
        // would die when the client's function returns, and the failure would go unreported.
        heldByTimer_ = shared_from_this();
    }

    // The caller called it off: nothing more reaches the caller.
    void cancel() {
        if (finished_)
            return;
        // Set before the callbacks are dropped: should destroying one of them cancel again, that
        // call returns at once.
        finished_ = true;
        dropCallbacks();
        stop();
        discardTarget();
    }

protected:
    // With `timeoutIsSilence` false the time limit spans the whole exchange; with true it starts
    // anew at each chunk that arrives.
    Exchange(Seconds timeout, bool timeoutIsSilence)
        : timeout_(timeout), timeoutIsSilence_(timeoutIsSilence) {}

    // May end the exchange itself, in which case no body is read.
    virtual void headersArrived() = 0;
    // An override must lead to `readNext` or end the exchange. If it did neither, no step would be
    // pending to hold the exchange, and the caller would hear nothing.
    virtual void chunkArrived(BytesPtr chunk) = 0;
    virtual void bodyEnded() = 0;
    // The overrides call `finish` before the caller's callback, so a cancel made from inside that
    // callback finds the exchange closed and does nothing.
    virtual void fail(HttpFailure failure) = 0;
    virtual void dropCallbacks() = 0;
    virtual void discardTarget() {}

    bool finished() const { return finished_; }

    // Marks the exchange done and stops what is still running; the subclass then calls back.
    void finish() {
        // Set before `stop` cancels the pending step: when that step completes with a cancellation
        // error, it sees the flag and does not report a failure.
        finished_ = true;
        stop();
    }

    void readNext() {
        const auto ready = keep(&Exchange::read);
        g_input_stream_read_bytes_async(input_.get(), chunkSize, G_PRIORITY_DEFAULT, cancellable_.get(),
                                        ready.callback, ready.data);
    }

    void restartSilenceTimer() {
        // For a SendExchange this does nothing, so a slow but steady answer still runs into its
        // time limit.
        if (timeoutIsSilence_)
            armTimer();
    }

    GCancellable* cancellable() const { return cancellable_.get(); }
    SoupMessage* message() const { return message_.get(); }
    int status() const { return static_cast<int>(soup_message_get_status(message_.get())); }
    HttpHeaders responseHeaders() const {
        return collectHeaders(soup_message_get_response_headers(message_.get()));
    }

    // The callback of the one step under way, which holds the exchange until it runs.
    using Step = void (*)(const std::shared_ptr<Exchange>& self, GObject* source, GAsyncResult* result);
    // The shared pointer in the lambda keeps the exchange alive until GIO calls back, even after a
    // cancel or when the client is gone. The step is a static function that gets the exchange as
    // an argument.
    AsyncReady keep(Step step) {
        return onReady([self = shared_from_this(), step](GObject* source, GAsyncResult* result) {
            step(self, source, result);
        });
    }

    static HttpFailure transport(GError* error) {
        if (!error)
            return {HttpFailure::Kind::transport, "unknown transport error"};
        return {kindOf(error), error->message};
    }

    static HttpFailure::Kind kindOf(const GError* error) {
        // The domain is looked at before the code, because the same number means different things
        // in different domains. A TLS error, for one, has its own domain and comes out as
        // `transport`.
        if (error->domain == G_RESOLVER_ERROR)
            return HttpFailure::Kind::unreachable;
        if (error->domain != G_IO_ERROR)
            return HttpFailure::Kind::transport;
        switch (error->code) {
        case G_IO_ERROR_TIMED_OUT:
            return HttpFailure::Kind::timedOut;
        case G_IO_ERROR_HOST_NOT_FOUND:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
        // A connection lost halfway is `unreachable`, the same kind that `bodyEnded` gives for a
        // body shorter than announced.
        case G_IO_ERROR_PARTIAL_INPUT:
            return HttpFailure::Kind::unreachable;
        default:
            return HttpFailure::Kind::transport;
        }
    }

private:
    void stop() {
        // Runs at every end, early or late, so each of these must bear being empty already: an
        // exchange from `failSoon` has no input stream.
        timer_.reset();
        heldByTimer_.reset();
        g_cancellable_cancel(cancellable_.get());
        input_.reset();
    }

    void armTimer() {
        timer_.reset();
        // Rounded up, so 0.0004 s becomes 1 ms and not 0. A negative time becomes 0, and the upper
        // bound of 1e9 ms, about eleven and a half days, keeps the value within a guint.
        const double ms = std::clamp(timeout_.count() * 1000.0, 0.0, 1e9);
        timer_ = Source::timeout(static_cast<guint>(std::ceil(ms)), [weak = weak_from_this()]() -> gboolean {
            if (auto self = weak.lock())
                self->timerFired();
            return G_SOURCE_REMOVE;
        });
    }

    void timerFired() {
        // Taking the reference out of the member ends the cycle made by `failSoon`, in which the
        // exchange held itself. The timer's lambda has its own strong reference until this
        // returns.
        auto held = std::move(heldByTimer_);
        if (finished_)
            return;
        // A stored failure means that `failSoon` set this timer; otherwise the time limit really
        // ran out.
        if (early_) {
            fail(std::move(*early_));
            return;
        }
        const auto seconds = timeout_.count();
        fail({HttpFailure::Kind::timedOut, timeoutIsSilence_
                                               ? "no data for " + std::to_string(seconds) + " s"
                                               : "no answer within " + std::to_string(seconds) + " s"});
    }

    static void sent(const std::shared_ptr<Exchange>& self, GObject* source, GAsyncResult* result) {
        Error error;
        auto stream =
            Ref<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
        // Checked only after the result has been collected, so a stream that arrives after a
        // cancel is still released.
        if (self->finished_)
            return;
        if (!stream) {
            self->fail(transport(error.get()));
            return;
        }
        self->input_ = std::move(stream);
        self->headersArrived();
        // `headersArrived` may have ended the exchange, as for a download answered with 404.
        // `stop` has then let go of `input_`, and there is nothing to read from.
        if (!self->finished_)
            self->readNext();
    }

    static void read(const std::shared_ptr<Exchange>& self, GObject* source, GAsyncResult* result) {
        Error error;
        BytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
        if (self->finished_)
            return;
        // Null is an error, while an empty chunk, tested next, is the regular end of the body.
        if (!chunk) {
            self->fail(transport(error.get()));
            return;
        }
        if (g_bytes_get_size(chunk.get()) == 0) {
            self->bodyEnded();
            return;
        }
        // Restarted before the chunk is handled, so for a download the silence limit covers
        // writing this chunk as well as waiting for the next.
        self->restartSilenceTimer();
        self->chunkArrived(std::move(chunk));
    }

    // Null until `start`, and for good after `failSoon`; `status` and `responseHeaders` need it
    // set.
    Ref<SoupMessage> message_;
    Ref<GCancellable> cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    // Set once the headers are in, and empty again after `stop`.
    Ref<GInputStream> input_;
    Source timer_;
    Seconds timeout_;
    bool timeoutIsSilence_;
    bool finished_ = false;
    // Set only by `failSoon`; it tells `timerFired` what to report.
    std::optional<HttpFailure> early_;
    // A deliberate reference to itself, cleared by `timerFired` or `stop`; left in place, it would
    // keep the exchange alive for ever.
    std::shared_ptr<Exchange> heldByTimer_;
};

// Gathers the whole answer in memory and delivers it in one piece. Any status counts as an answer,
// so a 404 comes as a response, not as a failure.
class SendExchange final : public Exchange {
public:
    SendExchange(const HttpRequest& request, std::function<void(HttpResult)> done)
        : Exchange(request.timeout, false), done_(std::move(done)), maxBody_(request.maxBodyBytes),
          head_(request.method == "HEAD") {}

private:
    // Nothing to decide yet: status and headers stay in the message and are read in `bodyEnded`.
    void headersArrived() override {}

    void chunkArrived(BytesPtr chunk) override {
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
        // Tested before appending, so the body never grows past the limit. With a limit of 10 and
        // 8 bytes held, a chunk of 2 fits and a chunk of 3 ends the request.
        if (body_.size() + size > maxBody_) {
            fail({HttpFailure::Kind::tooLarge,
                  "the answer is larger than " + std::to_string(maxBody_) + " bytes"});
            return;
        }
        body_.append(bytes, size);
        readNext();
    }

    void bodyEnded() override {
        // libsoup ends the body quietly when the connection closes before the announced length; a
        // cut-off answer must not pass for a whole one. (Decoded bodies have another length, so the
        // check holds only for bodies sent as they are.)
        auto* headers = soup_message_get_response_headers(message());
        const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
        const int code = status();
        // These answers may announce a length yet carry no body: HEAD can say 5000 and send
        // nothing, which is no cut-off.
        const bool bodiless = head_ || code < 200 || code == 204 || code == 304;
        if (!bodiless && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
            (!coding || g_ascii_strcasecmp(coding, "identity") == 0)) {
            const auto announced =
                static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
            // With 100 bytes announced and 60 received, the caller gets a failure, and the partial
            // body is not handed over.
            if (announced != body_.size()) {
                fail({HttpFailure::Kind::unreachable, "the answer ended after " +
                                                          std::to_string(body_.size()) + " of " +
                                                          std::to_string(announced) + " bytes"});
                return;
            }
        }
        HttpResponse response{status(), responseHeaders(), std::move(body_)};
        finish();
        // Taken out of the member before the call, so it runs at most once and what it captured is
        // freed when it returns.
        if (auto done = std::exchange(done_, nullptr))
            done(std::move(response));
    }

    void fail(HttpFailure failure) override {
        finish();
        if (auto done = std::exchange(done_, nullptr))
            done(std::move(failure));
    }

    void dropCallbacks() override { done_ = nullptr; }

    std::function<void(HttpResult)> done_;
    std::uint64_t maxBody_;
    bool head_;
    std::string body_;
};

// Streams the body to a path or descriptor, with one chunk in memory at a time. `open` must have
// succeeded before `start`, since the writes go to `output_`.
class DownloadExchange final : public Exchange {
public:
    DownloadExchange(const DownloadRequest& request, DownloadProgress progress,
                     std::function<void(DownloadResult)> done)
        : Exchange(request.timeout, true), done_(std::move(done)), progress_(std::move(progress)),
          limit_(request.byteLimit) {}

    // Opens the target before anything is sent, so that an unwritable place fails without traffic.
    std::optional<HttpFailure> open(const DownloadTarget& target) {
        int fd = -1;
        if (const auto* path = std::get_if<std::filesystem::path>(&target)) {
            // O_NOFOLLOW: a link planted at the path must not redirect the write elsewhere.
            fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return HttpFailure{HttpFailure::Kind::transport,
                                   "cannot write " + path->string() + ": " + std::strerror(errno)};
            // Noted only after the file was opened, so a failed open leads to no removal. A file
            // already at the path has been truncated by now and is removed as well if the download
            // fails.
            createdPath_ = *path;
        } else {
            // A duplicate, so that closing ours leaves the caller's descriptor open.
            fd = ::fcntl(std::get<int>(target), F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                return HttpFailure{HttpFailure::Kind::transport,
                                   std::string("cannot use the file descriptor: ") + std::strerror(errno)};
        }
        // TRUE hands the descriptor to the stream, which closes it.
        output_ = Ref<GOutputStream>::adopt(g_unix_output_stream_new(fd, TRUE));
        return std::nullopt;
    }

private:
    void headersArrived() override {
        status_ = status();
        headers_ = responseHeaders();
        // Redirects are not followed, so a 302 ends here too: the caller gets a response with that
        // status and 0 bytes, not a failure.
        if (status_ < 200 || status_ > 299) {
            // Nothing of an error page goes into the target.
            discardTarget();
            DownloadResponse response{status_, std::move(headers_), 0};
            finish();
            if (auto done = std::exchange(done_, nullptr))
                done(std::move(response));
            return;
        }
        auto* headers = soup_message_get_response_headers(message());
        // Without a Content-Length `total_` stays empty: the progress callback gets no total, and
        // `bodyEnded` has nothing to compare with.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
            total_ = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
            // Stops a download known to be too large before any of its body is read.
            if (*total_ > limit_)
                fail({HttpFailure::Kind::tooLarge, "the download announces " + std::to_string(*total_) +
                                                       " bytes, more than " + std::to_string(limit_)});
        }
    }

    void chunkArrived(BytesPtr chunk) override {
        const auto size = g_bytes_get_size(chunk.get());
        // Needed even after the check of the announced length, which may be missing. With a limit
        // of 100 and 90 bytes received, a chunk of 11 is refused before any of it is written.
        if (received_ + size > limit_) {
            fail({HttpFailure::Kind::tooLarge, "the download passed " + std::to_string(limit_) + " bytes"});
            return;
        }
        // The write borrows the chunk's memory, so the member must keep it until `written` runs.
        chunk_ = std::move(chunk);
        const auto ready = keep(&DownloadExchange::written);
        g_output_stream_write_all_async(output_.get(), g_bytes_get_data(chunk_.get(), nullptr), size,
                                        G_PRIORITY_DEFAULT, cancellable(), ready.callback, ready.data);
    }

    static void written(const std::shared_ptr<Exchange>& base, GObject* source, GAsyncResult* result) {
        // The cast holds because only DownloadExchange passes this function to `keep`.
        auto* self = static_cast<DownloadExchange*>(base.get());
        Error error;
        gsize count = 0;
        const bool ok =
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, &count, error.out());
        if (self->finished())
            return;
        if (!ok) {
            self->fail({HttpFailure::Kind::transport,
                        std::string("cannot write the download: ") + (error ? error.message() : "")});
            return;
        }
        // On success the count is the whole chunk, as write-all either writes everything or fails.
        self->received_ += count;
        self->chunk_.reset();
        if (self->progress_) {
            // A copy: the progress callback may cancel the download, which drops `progress_`.
            auto progress = self->progress_;
            progress(self->received_, self->total_);
            // After a cancel in the callback the input stream is gone, so no further read may
            // start.
            if (self->finished())
                return;
        }
        self->readNext();
    }

    void bodyEnded() override {
        // No look at the content coding is needed, unlike in SendExchange: `download` turns
        // decoding off, so both numbers count the bytes as sent.
        if (total_ && received_ != *total_) {
            fail({HttpFailure::Kind::unreachable, "the download ended after " + std::to_string(received_) +
                                                      " of " + std::to_string(*total_) + " bytes"});
            return;
        }
        Error error;
        // Closed here and not left to the destructor, since an error may show only on closing and
        // must turn the result into a failure.
        if (!g_output_stream_close(output_.get(), nullptr, error.out())) {
            fail({HttpFailure::Kind::transport,
                  std::string("cannot finish the download's file: ") + (error ? error.message() : "")});
            return;
        }
        DownloadResponse response{status_, std::move(headers_), received_};
        // From here on the file is the caller's, and `discardTarget` would find no path to remove.
        createdPath_.reset();
        finish();
        if (auto done = std::exchange(done_, nullptr))
            done(std::move(response));
    }

    void fail(HttpFailure failure) override {
        finish();
        // Comes before `done`, so the partial file is dealt with by the time the caller hears of
        // the failure.
        discardTarget();
        if (auto done = std::exchange(done_, nullptr))
            done(std::move(failure));
    }

    void dropCallbacks() override {
        done_ = nullptr;
        progress_ = nullptr;
    }

    // A half-written file at the caller's path would look like a download; it goes.
    void discardTarget() override {
        // There is no stream when opening the target, or an earlier check, failed.
        if (output_ && !g_output_stream_is_closed(output_.get()))
            g_output_stream_close(output_.get(), nullptr, nullptr);
        // Empty for a caller's descriptor: what was already written there stays.
        if (createdPath_) {
            std::error_code ignored;
            // The overload with an error code does not throw, so a file that cannot be removed
            // does not keep the failure from being reported.
            std::filesystem::remove(*createdPath_, ignored);
            createdPath_.reset();
        }
    }

    std::function<void(DownloadResult)> done_;
    DownloadProgress progress_;
    std::uint64_t limit_;
    std::uint64_t received_ = 0;
    std::optional<std::uint64_t> total_;
    int status_ = 0;
    HttpHeaders headers_;
    Ref<GOutputStream> output_;
    BytesPtr chunk_;
    // Set while a file opened by path is incomplete; empty means there is nothing to remove.
    std::optional<std::filesystem::path> createdPath_;
};

// Expects input that `parseAddress` and `requestProblem` have passed.
Ref<SoupMessage> makeMessage(const std::string& method, GUri* uri, const HttpHeaders& headers) {
    auto message = Ref<SoupMessage>::adopt(soup_message_new_from_uri(method.c_str(), uri));
    // A redirect would carry the caller's headers (the session cookie among them) to wherever it
    // points; the caller sees the 3xx instead and decides.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    auto* fields = soup_message_get_request_headers(message.get());
    // Appended, not replaced, so a name given twice is sent twice.
    for (const auto& [name, value] : headers)
        soup_message_headers_append(fields, name.c_str(), value.c_str());
    return message;
}

HttpTask handleFor(const std::shared_ptr<Exchange>& exchange) {
    // Weak, so a handle kept after the end does not keep the exchange in memory, and cancelling
    // through it then does nothing.
    return HttpTask([weak = std::weak_ptr(exchange)] {
        if (auto self = weak.lock())
            self->cancel();
    });
}

} // namespace

struct SoupHttpClient::Impl {
    Ref<SoupSession> session;
    // Weak, as the pending step owns the exchange; the list is there for the destructor to cancel
    // what still runs.
    std::vector<std::weak_ptr<Exchange>> underWay;

    void track(const std::shared_ptr<Exchange>& exchange) {
        // Clears out ended exchanges with each new one, so the list does not grow with every
        // request ever made.
        std::erase_if(underWay, [](const auto& weak) { return weak.expired(); });
        underWay.push_back(exchange);
    }
};

SoupHttpClient::SoupHttpClient() : impl_(std::make_unique<Impl>()) {
    // libsoup's own I/O time-out is off: each request brings its own, which may be longer.
    impl_->session =
        Ref<SoupSession>::adopt(soup_session_new_with_options("timeout", 0u, "idle-timeout", 60u, nullptr));
    // Neither is there by default today; removing them keeps it so whatever the default becomes.
    soup_session_remove_feature_by_type(impl_->session.get(), SOUP_TYPE_COOKIE_JAR);
    soup_session_remove_feature_by_type(impl_->session.get(), SOUP_TYPE_CACHE);
}

SoupHttpClient::~SoupHttpClient() {
    // No callback runs once the client is gone. Steps still pending may outlive it, which works
    // because an exchange keeps no pointer to the client.
    for (const auto& weak : impl_->underWay)
        if (auto exchange = weak.lock())
            exchange->cancel();
}

HttpTask SoupHttpClient::send(HttpRequest request, std::function<void(HttpResult)> done) {
    auto exchange = std::make_shared<SendExchange>(request, std::move(done));
    // Tracked before the checks, so the destructor also silences a failure that is still waiting
    // for its timer.
    impl_->track(exchange);
    std::string problem;
    auto uri = parseAddress(request.url, problem);
    if (!uri) {
        exchange->failSoon({HttpFailure::Kind::transport, problem});
        return handleFor(exchange);
    }
    if (auto bad = requestProblem(request.method, request.headers)) {
        exchange->failSoon({HttpFailure::Kind::transport, *bad});
        return handleFor(exchange);
    }
    auto message = makeMessage(request.method, uri.get(), request.headers);
    if (request.body) {
        // `g_bytes_new` copies the body, so `request` may go when this function returns. A body
        // that is present but empty is set as well.
        BytesPtr bytes(g_bytes_new(request.body->data(), request.body->size()));
        soup_message_set_request_body_from_bytes(message.get(), nullptr, bytes.get());
    }
    exchange->start(impl_->session.get(), std::move(message));
    return handleFor(exchange);
}

HttpTask SoupHttpClient::download(DownloadRequest request, DownloadProgress progress,
                                  std::function<void(DownloadResult)> done) {
    auto exchange = std::make_shared<DownloadExchange>(request, std::move(progress), std::move(done));
    impl_->track(exchange);
    std::string problem;
    auto uri = parseAddress(request.url, problem);
    if (!uri) {
        exchange->failSoon({HttpFailure::Kind::transport, problem});
        return handleFor(exchange);
    }
    if (auto bad = requestProblem("GET", request.headers)) {
        exchange->failSoon({HttpFailure::Kind::transport, *bad});
        return handleFor(exchange);
    }
    // Comes after the checks, because opening truncates: a bad address or header leaves an
    // existing file as it was.
    if (auto failure = exchange->open(request.target)) {
        exchange->failSoon(std::move(*failure));
        return handleFor(exchange);
    }
    auto message = makeMessage("GET", uri.get(), request.headers);
    // The file's own bytes, as the feed's size and digest describe them, not a decoded form.
    soup_message_disable_feature(message.get(), SOUP_TYPE_CONTENT_DECODER);
    exchange->start(impl_->session.get(), std::move(message));
    return handleFor(exchange);
}

} // namespace pelloro
