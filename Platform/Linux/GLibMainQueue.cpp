#include "Platform/Linux/GLibMainQueue.h"

#include "Platform/Linux/Ownership.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <deque>
#include <glib-unix.h>
#include <glib.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace pelloro {

namespace {

// A century: long enough to mean "never" and short enough for time_t and the kernel.
constexpr double longestDelay = 100.0 * 365 * 24 * 3600;
constexpr double shortestInterval = 0.001;

timespec toTimespec(double seconds) {
    const double whole = std::floor(seconds);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(whole);
    ts.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    if (ts.tv_nsec >= 1'000'000'000)
        ts.tv_nsec = 999'999'999;
    // An all-zero value disarms a timerfd instead of firing it.
    if (ts.tv_sec == 0 && ts.tv_nsec == 0)
        ts.tv_nsec = 1;
    return ts;
}

double clampedSeconds(Seconds duration, double shortest) {
    const double s = duration.count();
    if (std::isnan(s) || s < shortest)
        return shortest;
    return s > longestDelay ? longestDelay : s;
}

struct BackgroundJob {
    std::function<void()> work;
    std::function<void()> done;
    std::shared_ptr<GLibMainQueue::Posted> posted;
};

} // namespace

// Work posted from any thread, run in order by one GSource that is made ready through its ready time.
struct GLibMainQueue::Posted : std::enable_shared_from_this<Posted> {
    // The GSource's own memory: GLib allocates it with room for the owner after the base.
    struct Dispatcher {
        GSource base;
        Posted* owner;
    };

    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    std::atomic<bool> closed = false;
    Source source;

    void add(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (closed)
            return;
        waiting.push_back(std::move(work));
        // Under the lock, so that a dispatch that just emptied the list cannot clear the ready time
        // after this sets it.
        g_source_set_ready_time(source.get(), 0);
    }

    void runBatch() {
        const auto keep = shared_from_this();
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(waiting);
            g_source_set_ready_time(source.get(), -1);
        }
        // Work posted by this batch lands in `waiting` and runs on a later turn.
        for (auto& work : batch) {
            if (closed)
                break;
            work();
        }
    }

    void close() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex);
            closed = true;
            dropped.swap(waiting);
        }
        // A dispatch under way holds the source until it returns.
        source.reset();
    }

    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        reinterpret_cast<Dispatcher*>(source)->owner->runBatch();
        return G_SOURCE_CONTINUE;
    }
};

struct GLibMainQueue::Timers {
    struct Timer {
        UniqueFd fd;
        bool repeating = false;
        std::function<void()> work;
        // Reads `fd`, so it goes first.
        Source source;
    };

    std::unordered_map<std::uint64_t, std::shared_ptr<Timer>> live;
    std::uint64_t nextId = 1;

    // The timer may be cancelled, or the queue gone, by the time its descriptor is readable.
    static gboolean fired(const std::weak_ptr<Timers>& weak, std::uint64_t id, int fd) {
        std::uint64_t expirations = 0;
        if (::read(fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
            return G_SOURCE_CONTINUE;
        const auto timers = weak.lock();
        if (!timers)
            return G_SOURCE_REMOVE;
        const auto found = timers->live.find(id);
        if (found == timers->live.end())
            return G_SOURCE_REMOVE;
        // Held here so that cancelling the timer, or destroying the queue, from inside its own work
        // does not destroy the closure while it runs.
        const auto timer = found->second;
        if (!timer->repeating)
            timers->live.erase(found);
        timer->work();
        return timer->repeating ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
};

GLibMainQueue::GLibMainQueue() : posted_(std::make_shared<Posted>()), timers_(std::make_shared<Timers>()) {
    static GSourceFuncs funcs = {nullptr, nullptr, &Posted::dispatch, nullptr, nullptr, nullptr};
    GSource* source = g_source_new(&funcs, sizeof(Posted::Dispatcher));
    reinterpret_cast<Posted::Dispatcher*>(source)->owner = posted_.get();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_name(source, "pelloro posted work");
    posted_->source = Source::adopt(source, g_main_context_default());

    Error error;
    workers_.reset(g_thread_pool_new(
        [](gpointer data, gpointer) {
            std::unique_ptr<BackgroundJob> job(static_cast<BackgroundJob*>(data));
            job->work();
            job->work = nullptr;
            job->posted->add(std::move(job->done));
        },
        nullptr, 4, FALSE, error.out()));
    if (!workers_) {
        posted_->close();
        throw std::runtime_error(std::string("no worker threads for background work: ") + error.message());
    }
}

GLibMainQueue::~GLibMainQueue() {
    // Before the workers go: a result that comes back from now on is dropped.
    posted_->close();
}

void GLibMainQueue::LetWorkersFinish::operator()(_GThreadPool* workers) const {
    // Jobs already handed to the pool still run to their end, without anyone waiting for them.
    g_thread_pool_free(workers, FALSE, FALSE);
}

void GLibMainQueue::post(std::function<void()> work) {
    posted_->add(std::move(work));
}

TimerHandle GLibMainQueue::after(Seconds delay, std::function<void()> work) {
    return schedule(delay, false, std::move(work));
}

TimerHandle GLibMainQueue::every(Seconds interval, std::function<void()> work) {
    return schedule(interval, true, std::move(work));
}

TimerHandle GLibMainQueue::schedule(Seconds delay, bool repeating, std::function<void()> work) {
    auto timer = std::make_shared<Timers::Timer>();
    timer->repeating = repeating;
    timer->work = std::move(work);
    timer->fd = UniqueFd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer->fd)
        throw std::runtime_error(std::string("timerfd_create failed: ") + g_strerror(errno));

    itimerspec expiry{};
    expiry.it_value = toTimespec(clampedSeconds(delay, 0));
    if (repeating)
        expiry.it_interval = expiry.it_value = toTimespec(clampedSeconds(delay, shortestInterval));
    if (timerfd_settime(timer->fd.get(), 0, &expiry, nullptr) != 0)
        throw std::runtime_error(std::string("timerfd_settime failed: ") + g_strerror(errno));

    const auto id = timers_->nextId++;
    GSource* source = g_unix_fd_source_new(timer->fd.get(), G_IO_IN);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_name(source, "pelloro timer");
    timer->source = Source::attach(
        source,
        [weak = std::weak_ptr<Timers>(timers_), id](int fd, GIOCondition) {
            return Timers::fired(weak, id, fd);
        },
        g_main_context_default());
    timers_->live.emplace(id, std::move(timer));

    return TimerHandle([weak = std::weak_ptr<Timers>(timers_), id] {
        if (const auto timers = weak.lock())
            timers->live.erase(id);
    });
}

Seconds GLibMainQueue::now() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Seconds(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

Date GLibMainQueue::wallNow() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

void GLibMainQueue::runInBackground(std::function<void()> work, std::function<void()> done) {
    auto job = std::make_unique<BackgroundJob>(BackgroundJob{std::move(work), std::move(done), posted_});
    Error error;
    if (!g_thread_pool_push(workers_.get(), job.get(), error.out()))
        throw std::runtime_error(std::string("background work not started: ") + error.message());
    job.release();
}

} // namespace pelloro
