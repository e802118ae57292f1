// An `InputMonitor` that tests feed events into by hand.
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/InputMonitor.h"

namespace pelloro {

class FakeInputMonitor : public InputMonitor {
public:
    Subscription watch(std::function<void(const InputEvent&)> watcher) override {
        ++watchCalls;
        return watchers_.add(std::move(watcher));
    }
    void send(InputEvent event) { watchers_.notify(event); }
    bool watched() const { return !watchers_.empty(); }

    int watchCalls = 0;

private:
    CallbackList<const InputEvent&> watchers_;
};

} // namespace pelloro
