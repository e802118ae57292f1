// The main queue on GLib's default main context: the one the GTK main loop runs.
//
// Posted work runs in posting order at default priority, ahead of idle work such as redraws. Timers
// are timerfds on CLOCK_BOOTTIME, so a delay counts the time the machine slept and a timer whose
// moment passed during sleep fires as soon as the machine wakes. Background work runs on a small
// pool of worker threads and its result comes back through `post`.
//
//   GLibMainQueue queue;          // in main, before the controllers that use it
//   ... g_main_loop_run / gtk_main ...
//
// When the queue is destroyed its timers stop, posted work that has not run is dropped, and results
// of background work still running are dropped when it ends. Handles may outlive the queue.
//
// Threading: as MainQueue; construct and destroy it on the thread that runs the default main context.
#pragma once

#include "Platform/MainQueue.h"

#include <memory>

struct _GThreadPool;

namespace pelloro {

class GLibMainQueue final : public MainQueue {
public:
    GLibMainQueue();
    ~GLibMainQueue() override;
    GLibMainQueue(const GLibMainQueue&) = delete;
    GLibMainQueue& operator=(const GLibMainQueue&) = delete;

    void post(std::function<void()> work) override;
    [[nodiscard]] TimerHandle after(Seconds delay, std::function<void()> work) override;
    [[nodiscard]] TimerHandle every(Seconds interval, std::function<void()> work) override;
    Seconds now() const override;
    Date wallNow() const override;

    struct Posted;
    struct Timers;

protected:
    void runInBackground(std::function<void()> work, std::function<void()> done) override;

private:
    struct LetWorkersFinish {
        void operator()(_GThreadPool* workers) const;
    };

    TimerHandle schedule(Seconds delay, bool repeating, std::function<void()> work);

    std::shared_ptr<Posted> posted_;
    std::shared_ptr<Timers> timers_;
    // Goes first, once posted work is closed; the timers go after it.
    std::unique_ptr<_GThreadPool, LetWorkersFinish> workers_;
};

} // namespace pelloro
