// A desktop portal for tests, on a private session bus: it owns org.freedesktop.portal.Desktop and
// serves the GlobalShortcuts interface (version 2) and the host app registry the way the real portal
// does: a request answers with its Request path at once and with the Response signal after, sent to the
// caller alone; a session binds once; Activated, Deactivated and ShortcutsChanged go to the session's
// owner. What the desktop answers to a bind is the test's to choose.
//
//   std::string why;
//   auto bus = PrivateBus::start(why);
//   auto portal = StandInPortal::start(*bus, {.bind = StandInPortal::Bind::asked}, why);
//   ... portal->binds().back().preferredTrigger ...
//   portal->activate("toggle-panel", "token-1");
#pragma once

#include "Support/PrivateBus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelloro {

class StandInPortal {
public:
    enum class Bind {
        asked,    // binds the shortcut asked for, named by `trigger`
        declined, // the user declines the desktop's dialog (response 1)
        ended,    // the request ends without the user (response 2)
        others,   // binds the other shortcuts asked for but not the app's (an empty list for one)
    };
    struct Options {
        // false: the portal runs without the GlobalShortcuts interface, as on a desktop with no backend.
        bool globalShortcuts = true;
        Bind bind = Bind::asked;
        // The desktop's words for the keys it bound; empty to give none.
        std::string trigger = "Ctrl+Super+M";
    };
    struct Bound {
        std::string session;
        std::string id;
        std::string description;
        std::string preferredTrigger;
    };

    static std::unique_ptr<StandInPortal> start(const PrivateBus& bus, Options options, std::string& why);
    ~StandInPortal();

    void setBind(Bind bind) { options_.bind = bind; }
    void setTrigger(std::string trigger) { options_.trigger = std::move(trigger); }

    const std::vector<std::string>& registeredApps() const { return registered_; }
    const std::vector<std::string>& sessions() const { return sessions_; }
    const std::vector<std::string>& closedSessions() const { return closed_; }
    const std::vector<Bound>& binds() const { return binds_; }

    // The desktop's signals for the last session's shortcut `id`; `session` none means the last session.
    void activate(const std::string& id, const std::string& token = {},
                  const std::optional<std::string>& session = std::nullopt);
    void deactivate(const std::string& id);
    // The user changed the keys in the desktop's settings: ShortcutsChanged with `trigger`.
    void changeTrigger(const std::string& id, const std::string& trigger);

private:
    StandInPortal() = default;
    static void call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                     const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self);
    static GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                              GError**, gpointer self);
    void respond(const std::string& sender, const std::string& token, std::uint32_t response,
                 GVariant* results);
    void emitTo(const std::string& destination, const char* path, const char* interface, const char* signal,
                GVariant* parameters);
    std::string ownerOf(const std::string& session) const;

    Options options_;
    Ref<GDBusConnection> connection_;
    NodeInfoPtr node_;
    std::vector<ObjectRegistration> objects_;
    BusName name_;
    bool owned_ = false;
    std::vector<std::string> registered_;
    std::vector<std::string> sessions_;
    std::vector<std::string> owners_; // the caller that made each session
    std::vector<std::string> closed_;
    std::vector<Bound> binds_;
};

} // namespace pelloro
