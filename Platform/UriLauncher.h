// Hands an address to the desktop's default handler for its scheme (the browser for http and https,
// the mail program for mailto) and says whether that handler could be started.
//
//   launcher.open("mailto:ann@example.com", [](bool opened) { if (!opened) report(); });
//
// `done` runs on a later turn, never from inside the call; a caller that may be gone by then holds
// itself weakly in it.
//
// Threading: main thread only. The Linux implementation is Platform/Linux/GioUriLauncher.h.
#pragma once

#include <functional>
#include <string>

namespace pelloro {

class UriLauncher {
public:
    virtual ~UriLauncher() = default;

    virtual void open(const std::string& address, std::function<void(bool opened)> done) = 0;
};

} // namespace pelloro
