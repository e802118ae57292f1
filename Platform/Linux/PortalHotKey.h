// The global shortcut through the desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts),
// where the desktop owns the keys: KDE from 5.27, GNOME from 48, Hyprland.
//
//   auto bus = ...session bus...;
//   if (PortalHotKey::offered(bus.get(), "com.pelloro.mac")) {
//       auto hotKey = std::make_unique<PortalHotKey>(bus, "Show or hide the inbox");
//       hotKey->onBound = [](HotKey::Binding binding) { ... };   // the desktop's answer, later
//       (void)hotKey->registerShortcut(Shortcut::standard);     // asks; answers none at once
//   }
//
// Registering opens a session with the portal and binds the one shortcut in it, the shortcut passed
// being only the keys preferred: the desktop may show its own dialog, bind other keys, or none. Its
// answer, and every later change it makes by itself (ShortcutsChanged), comes to `onBound` with the keys
// in the desktop's words. A session binds once, so asking for other keys closes it and opens another.
// A press is the portal's Activated signal for our session and shortcut, from the portal's own bus name;
// its activation token goes to the window shown for it (ActivationToken.h), to take the focus with.
// Deactivated (the keys let go) means nothing here.
//
// Letting go (`unregister`, while the recorder listens) only mutes the presses: closing the session and
// binding again might put the desktop's dialog in front of the user each time. Registering the same keys
// again unmutes.
//
// The portal finds out which app asks from its app id, which a program outside a sandbox registers first
// (org.freedesktop.host.portal.Registry, where the portal has it); the id names the desktop entry the
// desktop shows the shortcut under, so the app's `.desktop` file must be installed under that name.
//
// Threading: main thread only; answers and presses come on the default main context.
#pragma once

#include "Platform/HotKey.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/PortalRequest.h"

#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class PortalHotKey final : public HotKey {
public:
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";
    // The one shortcut's id within our session.
    static constexpr const char* shortcutId = "toggle-panel";

    // Registers `appId` with the portal (where it offers that) and answers whether the portal on
    // `connection` offers global shortcuts. Blocks for at most a few seconds, at launch.
    static bool offered(GDBusConnection* connection, const std::string& appId);

    // The keys in the form the portal's preferred trigger takes (freedesktop's shortcut notation):
    // "CTRL+LOGO+m"; none for a key code without a keysym.
    static std::optional<std::string> preferredTrigger(const Shortcut& shortcut);

    // `description` is what the desktop shows for the shortcut.
    PortalHotKey(Ref<GDBusConnection> connection, std::string description);
    ~PortalHotKey() override;
    PortalHotKey(const PortalHotKey&) = delete;
    PortalHotKey& operator=(const PortalHotKey&) = delete;

    [[nodiscard]] std::optional<Failure> registerShortcut(const Shortcut& shortcut) override;
    void unregister() override;
    // The keys asked for while they are asked or bound and not muted.
    std::optional<Shortcut> current() const override;
    bool answersLater() const override { return true; }

private:
    enum class Phase { none, creating, binding, bound, failed };

    void createSession();
    void created(const PortalRequest::Outcome& outcome);
    void bind();
    void answered(const PortalRequest::Outcome& outcome);
    void activated(GVariant* parameters);
    void changed(GVariant* parameters);
    void fail(std::int32_t status, std::string message);
    void closeSession();
    // The trigger description of our shortcut in a list of bound shortcuts (a(sa{sv})): none when it is
    // not in the list, an empty text when it is there without one.
    static std::optional<std::string> ourTrigger(GVariant* shortcuts);

    Ref<GDBusConnection> connection_;
    std::string description_;
    Phase phase_ = Phase::none;
    std::optional<Shortcut> asked_;
    bool muted_ = false;
    std::string session_;
    std::unique_ptr<PortalRequest> request_;
    SignalSubscription activated_;
    SignalSubscription changed_;
    WeakPtrFactory<PortalHotKey> weak_{this};
};

} // namespace pelloro
