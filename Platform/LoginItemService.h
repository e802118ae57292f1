// The desktop's record of programs to start when the user logs in, as far as this app's own entry goes.
//
// Open at login is one entry that belongs to this app. The login item asks for its status and registers
// or unregisters it; what the entry is and where it lives is the implementation's business (an XDG
// autostart file on Linux: Platform/Linux/AutostartLoginItem.h).
//
//   switch (service.status()) { case LoginItemService::Status::enabled: ... }
//   service.registerItem();   // throws when the desktop's record can't be changed
//
// Threading: main thread; the calls are quick and synchronous. Tests use
// tests/Fakes/FakeLoginItemService.h.
#pragma once

namespace pelloro {

class LoginItemService {
public:
    enum class Status {
        notRegistered,    // no entry, or the user switched it off in the desktop's startup settings
        enabled,          // an entry that starts exactly this copy at login
        requiresApproval, // registered, waiting for the user's approval (desktops that ask)
        notFound,         // the desktop's record can't be read
        otherCopy,        // an enabled entry of this app that starts another copy, or an older form
    };

    virtual ~LoginItemService() = default;

    virtual Status status() const = 0;
    // Makes the entry start this copy at login, replacing any entry of this app. Throws a
    // std::exception that says why when it can't; the record is then as it was.
    virtual void registerItem() = 0;
    // Removes this app's entry; no entry is fine. Throws like `registerItem`.
    virtual void unregisterItem() = 0;
};

} // namespace pelloro
