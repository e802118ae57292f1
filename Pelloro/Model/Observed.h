// A value that tells its observers when it really changes.
//
// The app model's fields are `Observed`: controllers `set` them, views and the status item observe
// them. Setting an equal value stores it and tells nobody, so a writer may set freely. A field whose
// type cannot be compared (the action table) uses `AlwaysNotify` and tells on every assignment.
//
//   auto subscription = model.panelVisible.observe([&] { redraw(model.panelVisible.get()); });
//
// Observers are told in the order they subscribed. An observer may drop its own or another
// subscription, or subscribe anew, while being told (see CallbackList). Main thread only.
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/Subscription.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace pelloro {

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
    CallbackList<> observers_;
};

} // namespace pelloro
