/*
 * Starts launches asynchronously under one shared cancellable and reports each outcome from its
 * finish callback.
 */
#include "Platform/Linux/GioUriLauncher.h"

#include "Platform/Log.h"

namespace pelloro {

GioUriLauncher::GioUriLauncher() : cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())) {}

GioUriLauncher::~GioUriLauncher() {
    g_cancellable_cancel(cancellable_.get());
}

void GioUriLauncher::open(const std::string& address, std::function<void(bool opened)> done) {
    // The address is copied because the launch finishes after open has returned, when the caller's
    // string may be gone.
    const auto ready = onReady([address, done = std::move(done)](GObject*, GAsyncResult* result) {
        Error error;
        const bool opened = g_app_info_launch_default_for_uri_finish(result, error.out()) != FALSE;
        // Tested before the outcome is used: a launch cancelled by the destructor neither logs nor
        // calls done.
        if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;
        if (!opened)
            Log::app.notice("not opened: " + address + ": " + error.message());
        if (done)
            done(opened);
    });
    g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, cancellable_.get(), ready.callback,
                                            ready.data);
}

} // namespace pelloro
