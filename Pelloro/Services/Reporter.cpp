/*
 * Takes reported events through three stages: a log line, a bounded queue saved to disk, and HTTP
 * batches sent one at a time. record adds and saves an event and asks flush for a send. flush arms
 * a timer through wait, send checks that posting is possible, postBatch builds the request, and
 * posted or failed settles it. Two pieces of state steer this: deadline_ caps how far the timer
 * can be pushed back, and a set post_ holds back a second send. Saving, timing and posting need
 * the services that start supplies, while recording works without them.
 */
#include "Pelloro/Services/Reporter.h"

#include "PelloroCore/ReportJson.h"
#include "PelloroCore/Retry.h"
#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace pelloro {
namespace {

// A queue file is at most 300 events; anything far bigger is not ours and is not read into memory.
constexpr std::uintmax_t largestQueueFile = 64 * 1024 * 1024;

// Writes the properties for the log as {source: "shortcut", ms: 120}, with quotes around text. A
// value of none of the three kinds leaves nothing after its colon.
std::string describe(const ReportProps& props) {
    std::ostringstream text;
    text << '{';
    bool first = true;
    for (const auto& [key, value] : props) {
        text << (first ? "" : ", ") << key << ": ";
        first = false;
        if (auto s = value.string())
            text << '"' << *s << '"';
        else if (auto n = value.number())
            text << *n;
        else if (auto b = value.boolean())
            text << (*b ? "true" : "false");
    }
    text << '}';
    return text.str();
}

// An absent error gives empty text, so the log line then holds just the event's name.
std::string describe(const std::optional<ReportError>& error) {
    if (!error)
        return "";
    auto text = error->domain + " " + std::to_string(error->code) + ": " + error->message;
    if (error->underlying)
        text += " (" + *error->underlying + ")";
    return text;
}

std::string describe(const HttpFailure& failure) {
    switch (failure.kind) {
    case HttpFailure::Kind::unreachable:
        return "the server could not be reached: " + failure.message;
    case HttpFailure::Kind::transport:
        return "transport failure: " + failure.message;
    case HttpFailure::Kind::timedOut:
        return "timed out: " + failure.message;
    case HttpFailure::Kind::tooLarge:
        return "answer too large: " + failure.message;
    }
    return failure.message;
}

// A sum past the 64-bit range gives the largest value, so a counter sticks at its top instead of
// turning negative.
std::int64_t plus(std::int64_t count, std::int64_t more) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(count, more, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// NaN and negative delays mean "now"; none waits longer than the longest back-off.
Seconds sane(Seconds delay) {
    // NaN compares false with everything, so the test for a negative delay would let it through;
    // it needs its own check.
    if (std::isnan(delay.count()) || delay.count() < 0)
        return Seconds(0);
    return std::min(delay, Reporter::longestRetry);
}

// Replaces `file` with `bytes` in one step, so a crash or a full disk leaves either the old queue or
// the new one. Answers why it failed, or nothing.
std::optional<std::string> writeAtomically(const std::filesystem::path& file, const std::string& bytes) {
    // start may be given an empty path when no folder was found. Each save then fails with this
    // text, and the queue lives on in memory.
    if (file.empty())
        return "no queue file";
    if (auto failure = AtomicFile::replace(file, bytes, 0600))
        return failure->message();
    return std::nullopt;
}

// A failure to read or to decode gives nothing, which load turns into an empty queue.
std::optional<ReportQueue> readQueue(const std::filesystem::path& file) {
    try {
        return ReportJson::decode<ReportQueue>(AtomicFile::read(file, largestQueueFile));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string withoutTrailingSlash(std::string text) {
    if (text.ends_with('/'))
        text.pop_back();
    return text;
}

} // namespace

std::optional<std::filesystem::path> Reporter::queueFile() {
    const auto data = Folders::userFolder(Folders::Base::data);
    if (!data)
        return std::nullopt;
    return *data / "Pelloro" / "reports.json";
}

std::optional<std::filesystem::path> Reporter::queueFile(const char* xdgDataHome, const char* home) {
    // A null home must become an absent path here, because a filesystem path cannot be built from
    // a null pointer.
    const auto data = Folders::userFolder(Folders::Base::data, xdgDataHome,
                                          home ? std::optional<std::filesystem::path>(home) : std::nullopt);
    if (!data)
        return std::nullopt;
    return *data / "Pelloro" / "reports.json";
}

void Reporter::start(Services services) {
    // Clears the timer, post and subscription of an earlier start before its services are
    // replaced.
    stop();
    services_.emplace(std::move(services));
    // Needs services_ in place, both for the file's path and for the save it may make.
    load();
    online_ = services_->network.online();
    network_ = services_->network.onChange(bindWeak(weak_.get(), &Reporter::networkChanged));
    // Events kept from the last run get their deadline now, although no timer is armed yet. If the
    // first flush comes 55 s later and asks for 20 s, it is cut to the 5 s left.
    if (!queue_.events.empty() && online_)
        if (auto at = clock())
            deadline_ = *at + longestWait;
}

// The timer, post and subscription go before services_, since they were made through it. Events,
// loaded_ and failures_ stay as they are for a later start.
void Reporter::stop() {
    wait_.cancel();
    // Dropping the post cancels its request silently: quitting is not the service failing.
    post_.reset();
    requestedWhileSending_.reset();
    deadline_.reset();
    network_.reset();
    services_.reset();
    weak_.invalidate();
}

// The properties are cut to their limits before logging, so the log and the queue show the same
// values.
void Reporter::step(std::string_view name, ReportProps props) {
    props = ReportEvent::bounded(std::move(props));
    Log::report.info("step " + std::string(name) + " " + describe(props));
    record(ReportEvent::Level::step, name, std::nullopt, std::move(props));
}

// Logged just as error does; the two differ in the level that is queued. The properties go to the
// queue and not to the log line.
void Reporter::warn(std::string_view name, std::optional<ReportError> error, ReportProps props) {
    error = ReportEvent::bounded(std::move(error));
    props = ReportEvent::bounded(std::move(props));
    Log::report.error(std::string(name) + " " + describe(error));
    record(ReportEvent::Level::warn, name, std::move(error), std::move(props));
}

void Reporter::error(std::string_view name, std::optional<ReportError> error, ReportProps props) {
    error = ReportEvent::bounded(std::move(error));
    props = ReportEvent::bounded(std::move(props));
    Log::report.error(std::string(name) + " " + describe(error));
    record(ReportEvent::Level::error, name, std::move(error), std::move(props));
}

void Reporter::record(ReportEvent::Level level, std::string_view name, std::optional<ReportError> error,
                      ReportProps props) {
    queue_.add(ReportEvent{level, std::string(name), now(), std::move(props), std::move(error)});
    if (!services_)
        return;
    // Set only when no deadline stands, so it belongs to the oldest waiting event. With a step
    // every 10 s from 0 s, the deadline is 60; the step at 50 s would move the send to 70 s, and
    // wait cuts it back to 60.
    if (!deadline_ && online_)
        if (auto at = clock())
            deadline_ = *at + longestWait;
    save();
    flush(level == ReportEvent::Level::step ? stepDelay : failureDelay);
}

// Whole seconds, as the queue file and the batches keep it: the event in memory is the one on disk.
Date Reporter::now() const {
    using namespace std::chrono;
    if (services_)
        return floor<seconds>(services_->queue.wallNow());
    return floor<seconds>(system_clock::now());
}

std::optional<Seconds> Reporter::clock() const {
    if (services_)
        return services_->queue.now();
    return std::nullopt;
}

void Reporter::load() {
    // A bare file name has an empty parent path, and then there is no folder to make.
    const auto folder = services_->file.parent_path();
    try {
        if (!folder.empty())
            Folders::createPrivate(folder);
    } catch (const std::system_error&) {
        // The saves then fail, and say so.
    }
    if (loaded_) {
        // Started before: the queue already holds the file's events and everything since.
        if (!queue_.events.empty() || queue_.dropped != 0)
            save();
        return;
    }
    // Set before the read, so even a failed read is not tried again by a later start.
    loaded_ = true;
    auto stored = readQueue(services_->file).value_or(ReportQueue{});
    // Through `add`, so a file that holds more than the queue keeps (an older build, a hand edit)
    // is cut to size like any other overflow; the events reported before the start come last.
    ReportQueue merged;
    // A negative count in the file is taken as zero before more is added to it.
    merged.dropped = std::max<std::int64_t>(stored.dropped, 0);
    for (auto& event : stored.events)
        merged.add(std::move(event));
    merged.dropped = plus(merged.dropped, queue_.dropped);
    const bool reportedBefore = !queue_.events.empty() || queue_.dropped != 0;
    for (auto& event : queue_.events)
        merged.add(std::move(event));
    // Moving the events out leaves stored.events at its full length, so the sizes can still be
    // compared: 310 stored events cut to 300 count as a change, and the file is rewritten.
    const bool changed = reportedBefore || merged.events.size() != stored.events.size();
    queue_ = std::move(merged);
    if (changed)
        save();
}

void Reporter::save() {
    if (!services_)
        return;
    std::optional<std::string> problem;
    try {
        problem = writeAtomically(services_->file, ReportJson::encode(queue_));
    } catch (const std::exception& error) {
        problem = error.what();
    }
    // Goes to the log alone. Reporting it through error would record an event, which saves again,
    // and so on for as long as the disk refuses.
    if (problem)
        Log::report.error("reports not saved: " + *problem);
}

void Reporter::flush(Seconds delay) {
    if (queue_.events.empty() || !services_)
        return;
    // Only the latest delay is kept; endPost or failed takes it up once the post is over.
    if (post_) {
        requestedWhileSending_ = delay;
        return;
    }
    wait(delay);
}

void Reporter::wait(Seconds delay) {
    if (!services_)
        return;
    auto& queue = services_->queue;
    const auto now = queue.now();
    auto due = now + sane(delay);
    // At clock 100 with a delay of 20, a deadline of 110 gives a wait of 10. A deadline already
    // past, say 90, is raised to now and gives 0, never a negative wait.
    if (deadline_ && *deadline_ < due)
        due = std::max(now, *deadline_);
    wait_ = queue.after(due - now, bindWeak(weak_.get(), &Reporter::send));
}

void Reporter::send() {
    // The timer can fire while offline; nothing is lost, as networkChanged asks again when the
    // connection returns.
    if (post_ || !online_ || queue_.events.empty() || !services_)
        return;
    // The deadline is met by this send. An event recorded during the post then sets a new one of
    // its own.
    deadline_.reset();
    postBatch();
}

void Reporter::postBatch() {
    // Set before the request is built, so a flush from here on is held back and posted has a count
    // to settle. After an earlier batch it also replaces the finished post.
    post_.emplace();
    post_->count = std::int64_t(queue_.nextBatch().size());
    HttpRequest request;
    try {
        // Taken right after the count, so the queue accounts evictions against this batch.
        request.body = queue_.body(services_->app, services_->install);
    } catch (const std::exception& error) {
        failed(std::string("the batch could not be written: ") + error.what());
        return;
    }
    // The endpoint begins with a slash, so the base must end without one.
    auto base = services_->base;
    while (base.ends_with('/'))
        base.pop_back();
    request.method = "POST";
    request.url = base + std::string(endpoint);
    request.timeout = postTimeout;
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"Origin", withoutTrailingSlash(services_->base)});
    if (!services_->userAgent.empty())
        request.headers.push_back({"User-Agent", services_->userAgent});

    // Only `stop` ends a post before its request goes out, and it invalidates `weak_`.
    auto go = weakly(weak_.get(), [](Reporter& self, HttpRequest authorized) {
        self.post_->task =
            self.services_->http.send(std::move(authorized), bindWeak(self.weak_.get(), &Reporter::posted));
    });
    if (services_->authorize)
        services_->authorize(std::move(request), std::move(go));
    else
        go(std::move(request));
}

void Reporter::posted(HttpResult result) {
    const auto* answer = std::get_if<HttpResponse>(&result);
    if (!answer) {
        failed(describe(std::get<HttpFailure>(result)));
        return;
    }
    const int status = answer->status;
    const bool accepted = status >= 200 && status <= 299;
    const bool refused = status == 400 || status == 413;
    if (!accepted && !refused) {
        failed("bad server response: status " + std::to_string(status));
        return;
    }
    if (refused)
        Log::report.error("the server refused a batch: " + std::to_string(status));
    // Refused batches leave the queue the same way as accepted ones. The count was taken when the
    // batch was built, so events recorded since then stay queued.
    queue_.sent(post_->count);
    save();
    failures_ = 0;
    if (queue_.events.empty() || !online_) {
        if (queue_.events.empty())
            deadline_.reset();
        endPost();
        return;
    }
    // Goes on at once, without the timer: 120 events leave as 50, 50 and 20. A request held during
    // the run is served by endPost after the last batch.
    postBatch();
}

void Reporter::failed(const std::string& description) {
    failures_ = plus(failures_, 1);
    Log::report.error("reports not sent (" + std::to_string(failures_) + "): " + description);
    // Must come before the flush below, which would otherwise just store the request again.
    post_.reset();
    // Failures in a row give 60, 120, 240 s and so on; the seventh would be 3840 and is held at
    // 3600.
    const Seconds backOff{Retry::doubling(failures_, firstRetry.count(), longestRetry.count())};
    // Until the retry, the back-off bounds the wait: later events may bring it forward, never push
    // it back.
    deadline_.reset();
    if (auto at = clock())
        deadline_ = *at + backOff;
    wait(backOff);
    // The retry is armed already, and a held request replaces it: one of 2 s brings the next try
    // forward from 60 s to 2 s.
    if (auto requested = std::exchange(requestedWhileSending_, std::nullopt))
        flush(*requested);
}

void Reporter::endPost() {
    post_.reset();
    if (auto requested = std::exchange(requestedWhileSending_, std::nullopt))
        flush(*requested);
}

void Reporter::networkChanged(bool online) {
    const bool wasOnline = std::exchange(online_, online);
    if (!online) {
        // Time offline does not count against the longest wait.
        deadline_.reset();
        return;
    }
    // Repeated news of being online is ignored, so it cannot renew the deadline or replace the
    // pending wait.
    if (wasOnline)
        return;
    if (!queue_.events.empty())
        if (auto at = clock())
            deadline_ = *at + longestWait;
    flush(backOnlineDelay);
}

} // namespace pelloro
