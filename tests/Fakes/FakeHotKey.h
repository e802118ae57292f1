// A hot key the test drives: it records every registration, refuses the shortcuts it is told are taken
// or refused, and presses the registered shortcut on request.
//
//   FakeHotKey hotKey;
//   hotKey.take(Shortcut::standard);              // another app holds Ctrl+Super+M
//   hotKey.registerShortcut(Shortcut::standard);  // -> taken
//   hotKey.press(Seconds(12));                    // calls onPress when something is registered
//
// `answerLater()` makes it a desktop that owns the keys, as the shortcut portal does: a registration is
// only asked (and counts as current while asked), and `answer` gives the desktop's answer; a failed
// answer leaves nothing registered.
#pragma once

#include "Platform/HotKey.h"

#include <unordered_map>
#include <vector>

namespace pelloro {

class FakeHotKey final : public HotKey {
public:
    [[nodiscard]] std::optional<Failure> registerShortcut(const Shortcut& shortcut) override {
        registrations.push_back(shortcut);
        current_.reset();
        if (const auto found = failures_.find(shortcut); found != failures_.end())
            return found->second;
        current_ = shortcut;
        return std::nullopt;
    }

    bool answersLater() const override { return later_; }
    void answerLater() { later_ = true; }
    // The desktop answers the registration asked last, or changes the keys by itself.
    void answer(const Binding& binding) {
        if (binding.failure)
            current_.reset();
        if (auto bound = onBound)
            bound(binding);
    }

    void unregister() override {
        ++unregistrations;
        current_.reset();
    }

    std::optional<Shortcut> current() const override { return current_; }

    // From now on registering `shortcut` fails as taken by another app.
    void take(const Shortcut& shortcut) {
        failures_[shortcut] = Failure{Failure::Kind::taken, 0, "taken in the test"};
    }
    // From now on registering `shortcut` is refused with `status`.
    void refuse(const Shortcut& shortcut, std::int32_t status) {
        failures_[shortcut] = Failure{Failure::Kind::refused, status, "refused in the test"};
    }
    // Registering `shortcut` succeeds again.
    void release(const Shortcut& shortcut) { failures_.erase(shortcut); }

    // Presses the registered shortcut: calls `onPress` with `at` (and the event's time `eventTime`) and
    // answers true, or answers false when nothing is registered (the press then goes to whatever window
    // has the focus).
    bool press(Seconds at, std::uint32_t eventTime = 0) {
        if (!current_)
            return false;
        if (auto callback = onPress)
            callback({at, eventTime});
        return true;
    }

    // Every shortcut passed to `registerShortcut`, in order, whether it succeeded or not.
    std::vector<Shortcut> registrations;
    int unregistrations = 0;

private:
    std::optional<Shortcut> current_;
    bool later_ = false;
    std::unordered_map<Shortcut, Failure> failures_;
};

} // namespace pelloro
