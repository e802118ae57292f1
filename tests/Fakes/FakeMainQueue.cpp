#include "Fakes/FakeMainQueue.h"

#include <cmath>
#include <stdexcept>

namespace pelloro {

namespace {

// Far more turns than any test needs; past it, posted work keeps posting itself forever.
constexpr std::size_t mostTurns = 1'000'000;

Seconds atLeastZero(Seconds s) {
    return std::isnan(s.count()) || s.count() < 0 ? Seconds(0) : s;
}

} // namespace

Date FakeMainQueue::defaultStart() {
    using namespace std::chrono;
    return sys_days(year(2024) / 3 / 5) + hours(9);
}

FakeMainQueue::FakeMainQueue(Date wallStart) : wallStart_(wallStart) {}

FakeMainQueue::~FakeMainQueue() = default;

void FakeMainQueue::post(std::function<void()> work) {
    const std::lock_guard lock(state_->mutex);
    state_->posted.push_back(std::move(work));
}

std::size_t FakeMainQueue::postedCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->posted.size();
}

TimerHandle FakeMainQueue::after(Seconds delay, std::function<void()> work) {
    return schedule(atLeastZero(delay), Seconds(0), std::move(work));
}

TimerHandle FakeMainQueue::every(Seconds interval, std::function<void()> work) {
    // The same floor as the real queue, so a zero interval cannot spin `advance` forever.
    const auto tick = std::max(atLeastZero(interval), Seconds(0.001));
    return schedule(tick, tick, std::move(work));
}

TimerHandle FakeMainQueue::schedule(Seconds delay, Seconds interval, std::function<void()> work) {
    auto timer = std::make_shared<Timer>(Timer{now_ + delay, now_ + delay, 0, interval, std::move(work)});
    state_->timers.emplace(std::pair(timer->due, state_->nextSequence++), timer);
    return TimerHandle([weakState = std::weak_ptr<State>(state_), weakTimer = std::weak_ptr<Timer>(timer)] {
        const auto state = weakState.lock();
        const auto target = weakTimer.lock();
        if (!state || !target)
            return;
        std::erase_if(state->timers, [&](const auto& entry) { return entry.second == target; });
    });
}

Seconds FakeMainQueue::now() const {
    return now_;
}

Date FakeMainQueue::wallNow() const {
    return wallStart_ + std::chrono::duration_cast<std::chrono::microseconds>(now_ + wallOffset_);
}

void FakeMainQueue::setWallNow(Date date) {
    wallOffset_ = std::chrono::duration_cast<Seconds>(date - wallStart_) - now_;
}

void FakeMainQueue::advance(Seconds by) {
    const auto target = now_ + atLeastZero(by);
    runPending();
    // The state is held so that a test destroying its subject from inside a timer still ends cleanly.
    const auto state = state_;
    while (!state->timers.empty()) {
        const auto first = state->timers.begin();
        if (first->first.first > target)
            break;
        const auto timer = first->second;
        state->timers.erase(first);
        now_ = std::max(now_, timer->due);
        if (timer->interval > Seconds(0)) {
            // Back in before it runs, so that the work may cancel its own timer.
            // From the first moment, not the last, so that tenths do not drift over many ticks; past the
            // ticks a stall made it miss, which this one run stands for.
            do
                timer->due = timer->first + static_cast<double>(++timer->ticks) * timer->interval;
            while (timer->due <= now_);
            state->timers.emplace(std::pair(timer->due, state->nextSequence++), timer);
        }
        timer->work();
        runPending();
    }
    now_ = std::max(now_, target);
}

void FakeMainQueue::stall(Seconds by) {
    now_ += atLeastZero(by);
}

std::size_t FakeMainQueue::runPending() {
    const auto state = state_;
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(state->mutex);
            if (state->posted.empty())
                return ran;
            work = std::move(state->posted.front());
            state->posted.pop_front();
        }
        if (ran == mostTurns)
            throw std::logic_error("FakeMainQueue: posted work keeps posting more work");
        work();
        ++ran;
    }
}

std::optional<Seconds> FakeMainQueue::nextDue() const {
    if (state_->timers.empty())
        return std::nullopt;
    return state_->timers.begin()->first.first;
}

void FakeMainQueue::runInBackground(std::function<void()> work, std::function<void()> done) {
    if (holdBackground_) {
        held_.emplace_back(std::move(work), std::move(done));
        return;
    }
    work();
    post(std::move(done));
}

std::size_t FakeMainQueue::runBackground() {
    std::size_t ran = 0;
    while (!held_.empty()) {
        auto [work, done] = std::move(held_.front());
        held_.pop_front();
        work();
        post(std::move(done));
        ++ran;
    }
    return ran;
}

} // namespace pelloro
