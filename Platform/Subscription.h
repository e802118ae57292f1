// A registration for a signal (cookies changed, network changed, woke from sleep) that ends when the
// handle goes. Move-only; the owner keeps it as a member so that the callback can never outlive it.
#pragma once

#include <functional>
#include <utility>

namespace pelloro {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Ends the registration now; the callback is not called afterwards.
    void reset() {
        if (auto e = std::exchange(end_, nullptr))
            e();
    }
    bool active() const { return end_ != nullptr; }

private:
    std::function<void()> end_;
};

} // namespace pelloro
