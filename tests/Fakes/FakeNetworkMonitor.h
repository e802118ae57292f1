// A network monitor whose state the test sets.
//
//   FakeNetworkMonitor network(false);
//   network.setOnline(true);   // calls the subscribers, as a real change would
//
// Like the real one, setting the same state again calls nobody.
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/NetworkMonitor.h"

namespace pelloro {

class FakeNetworkMonitor final : public NetworkMonitor {
public:
    explicit FakeNetworkMonitor(bool online = true) : online_(online) {}

    bool online() const override { return online_; }
    [[nodiscard]] Subscription onChange(std::function<void(bool online)> changed) override {
        return callbacks_.add(std::move(changed));
    }

    void setOnline(bool online) {
        if (online == online_)
            return;
        online_ = online;
        callbacks_.notify(online);
    }
    std::size_t subscribers() const { return callbacks_.size(); }

private:
    bool online_;
    CallbackList<bool> callbacks_;
};

} // namespace pelloro
