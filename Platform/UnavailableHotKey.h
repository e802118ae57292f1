// The hot key of a session that gives the app no global shortcut (a Wayland desktop without the
// shortcut portal, such as sway or GNOME before 48): every registration fails with the reason it was
// made with, so the shortcut controller tells the user, and nothing is ever pressed.
//
//   UnavailableHotKey hotKey({HotKey::Failure::Kind::refused, HotKey::noGlobalShortcuts, "no portal"});
//
// Threading: main thread only, like every hot key.
#pragma once

#include "Platform/HotKey.h"

#include <utility>

namespace pelloro {

class UnavailableHotKey final : public HotKey {
public:
    explicit UnavailableHotKey(Failure why) : why_(std::move(why)) {}

    [[nodiscard]] std::optional<Failure> registerShortcut(const Shortcut&) override { return why_; }
    void unregister() override {}
    std::optional<Shortcut> current() const override { return std::nullopt; }

private:
    Failure why_;
};

} // namespace pelloro
