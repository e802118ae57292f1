// The callbacks registered for one event, each ended by the `Subscription` that `add` answers, and
// called in the order they were added. The platform adapters and their fakes use it to hand out
// subscriptions, and the model's observed fields to tell their observers.
//
//   CallbackList<bool> changed;
//   Subscription s = changed.add([](bool online) { ... });
//   changed.notify(true);
//
// A callback may end its own subscription, or another, or add new ones while `notify` runs: callbacks
// added during a notification are not called by it, and one whose subscription ended is not called
// afterwards. A subscription may outlive the list.
//
// Threading: not thread-safe; used on the main thread.
#pragma once

#include "Platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pelloro {

template <class... Args> class CallbackList {
public:
    [[nodiscard]] Subscription add(std::function<void(Args...)> callback) {
        const auto id = nextId_++;
        entries_->emplace(id, std::make_shared<std::function<void(Args...)>>(std::move(callback)));
        return Subscription([weak = std::weak_ptr<Entries>(entries_), id] {
            if (const auto entries = weak.lock())
                entries->erase(id);
        });
    }

    void notify(Args... args) const {
        const auto entries = entries_;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void(Args...)>>>> now(
            entries->begin(), entries->end());
        for (const auto& [id, callback] : now)
            if (entries->count(id))
                (*callback)(args...);
    }

    bool empty() const { return entries_->empty(); }
    std::size_t size() const { return entries_->size(); }

private:
    using Entries = std::map<std::uint64_t, std::shared_ptr<std::function<void(Args...)>>>;
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    std::uint64_t nextId_ = 1;
};

} // namespace pelloro
