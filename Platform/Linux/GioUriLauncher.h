// Addresses handed to the desktop's default handler for their scheme, through GIO (the same handler
// lookup as xdg-open: mimeapps.list and the desktop entries' MimeType lines).
//
//   GioUriLauncher launcher;
//   launcher.open("https://example.com", [](bool opened) { ... });
//
// Threading: main thread only; `done` arrives on the default main context.
#pragma once

#include "Platform/Linux/Ownership.h"
#include "Platform/UriLauncher.h"

namespace pelloro {

class GioUriLauncher final : public UriLauncher {
public:
    GioUriLauncher();
    ~GioUriLauncher() override;
    GioUriLauncher(const GioUriLauncher&) = delete;
    GioUriLauncher& operator=(const GioUriLauncher&) = delete;

    void open(const std::string& address, std::function<void(bool opened)> done) override;

private:
    // Launches under way end silently when the launcher goes.
    Ref<GCancellable> cancellable_;
};

} // namespace pelloro
