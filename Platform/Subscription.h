// A registration that ends when its handle goes.
//
// Observers of platform state (the desktop's colour scheme, input events, the keyboard-navigation
// switch) get one of these; dropping it unregisters the observer, so an observer can never be called
// after its owner is gone. Move-only, like `TimerHandle`.
#pragma once

#include <functional>
#include <utility>

namespace pelloro {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }
    bool active() const { return cancel_ != nullptr; }

private:
    std::function<void()> cancel_;
};

} // namespace pelloro
