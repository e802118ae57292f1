// The observers of one piece of state, each registered with a `Subscription`.
//
// An observer may drop its own or another's subscription while being notified; the list is copied
// before a notification runs, and an observer removed meanwhile is skipped. The subscriptions hold the
// list weakly, so one that outlives the list does nothing when it ends.
//
//   ObserverList<bool> changes;
//   Subscription s = changes.add([](bool on) { ... });
//   changes.notify(true);
//
// Main thread only.
#pragma once

#include "Platform/Subscription.h"

#include <functional>
#include <map>
#include <memory>

namespace pelloro {

template <class... Args> class ObserverList {
public:
    using Observer = std::function<void(Args...)>;

    [[nodiscard]] Subscription add(Observer observer) {
        const auto id = nextId_++;
        observers_->emplace(id, std::make_shared<Observer>(std::move(observer)));
        return Subscription([weak = std::weak_ptr<Map>(observers_), id] {
            if (auto observers = weak.lock())
                observers->erase(id);
        });
    }

    void notify(Args... args) const {
        const auto snapshot = *observers_;
        for (const auto& [id, observer] : snapshot)
            if (observers_->count(id))
                (*observer)(args...);
    }

    bool empty() const { return observers_->empty(); }

private:
    using Map = std::map<unsigned long, std::shared_ptr<Observer>>;
    std::shared_ptr<Map> observers_ = std::make_shared<Map>();
    unsigned long nextId_ = 0;
};

} // namespace pelloro
