// A value that tells its observers when it really changes.
//
// The app model's fields are `Observed`: controllers `set` them, views and the status item observe
// them. Setting an equal value stores it and tells nobody, so a writer may set freely. A field whose
// type cannot be compared (the action table) uses `AlwaysNotify` and tells on every assignment.
//
//   auto subscription = model.panelVisible.observe([&] { redraw(model.panelVisible.get()); });
//
// Main thread only. An observer may drop its own or another subscription while being told.
#pragma once

#include "Platform/Subscription.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelloro {

// The observers of one value. Observers are told in the order they subscribed.
class ObserverList {
public:
    [[nodiscard]] Subscription add(std::function<void()> observer) {
        auto entry = std::make_shared<std::function<void()>>(std::move(observer));
        entries_->push_back(entry);
        return Subscription([list = std::weak_ptr(entries_), weak = std::weak_ptr(entry)] {
            auto entries = list.lock();
            auto target = weak.lock();
            if (!entries || !target)
                return;
            std::erase(*entries, target);
        });
    }

    void notify() const {
        // A copy, so observers may subscribe or unsubscribe while being told; an entry removed
        // meanwhile is skipped.
        std::vector<std::weak_ptr<std::function<void()>>> snapshot(entries_->begin(), entries_->end());
        for (const auto& weak : snapshot) {
            auto entry = weak.lock();
            if (entry && std::find(entries_->begin(), entries_->end(), entry) != entries_->end())
                (*entry)();
        }
    }

    size_t size() const { return entries_->size(); }

private:
    std::shared_ptr<std::vector<std::shared_ptr<std::function<void()>>>> entries_ =
        std::make_shared<std::vector<std::shared_ptr<std::function<void()>>>>();
};

struct AlwaysNotify {};

template <class T, class Policy = void> class Observed {
public:
    Observed() = default;
    explicit Observed(T initial) : value_(std::move(initial)) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    const T& get() const { return value_; }

    void set(T value) {
        if constexpr (!std::is_same_v<Policy, AlwaysNotify>) {
            if (value == value_) {
                value_ = std::move(value);
                return;
            }
        }
        value_ = std::move(value);
        observers_.notify();
    }

    [[nodiscard]] Subscription observe(std::function<void()> onChange) {
        return observers_.add(std::move(onChange));
    }

private:
    T value_{};
    ObserverList observers_;
};

} // namespace pelloro
