// What this desktop session offers the app, chosen once at launch from its kind
// (PelloroCore/DesktopSession.h): the toolkit's window backend, the global shortcut and idle time.
//
//   const auto session = DesktopSession::Environment::ofThisProcess();
//   SessionFacilities::chooseWindowBackend(session);          // before GTK starts
//   auto hotKey = SessionFacilities::hotKey(DesktopSession::kindOf(session), appId, description);
//
// Threading: main thread only.
#pragma once

#include "PelloroCore/DesktopSession.h"
#include "Platform/HotKey.h"
#include "Platform/IdleTime.h"

#include <memory>
#include <string>

namespace pelloro::SessionFacilities {

// Limits GDK to the backend the session calls for, if any, and logs the choice. Before gtk_init.
void chooseWindowBackend(const DesktopSession::Environment& session);

// The desktop's shortcut portal where the session bus offers it (registering `appId` with it), the X11
// grab on an X11 session, else a hot key that explains there is none.
std::unique_ptr<HotKey> hotKey(DesktopSession::Kind kind, const std::string& appId,
                               const std::string& description);

// The X server's screen-saver extension on an X11 session, else the desktop's idle monitor on the bus.
std::unique_ptr<IdleTime> idleTime(DesktopSession::Kind kind);

} // namespace pelloro::SessionFacilities
