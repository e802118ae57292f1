// The app's input events, seen on their way into GTK.
//
// Installs GDK's event hook: each key press, mouse or touch press and each toplevel window being
// mapped is shown to the watchers, then handed on to GTK unchanged, exactly as if no one had looked.
// GDK has one such hook per process, so there is one monitor; its destruction gives the hook back to
// GTK.
//
// Main thread only, after GTK is initialised.
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/InputMonitor.h"

#include <gtk/gtk.h>
#include <optional>

namespace pelloro {

class GtkInputMonitor : public InputMonitor {
public:
    GtkInputMonitor();
    ~GtkInputMonitor() override;
    GtkInputMonitor(const GtkInputMonitor&) = delete;
    GtkInputMonitor& operator=(const GtkInputMonitor&) = delete;

    Subscription watch(std::function<void(const InputEvent&)> watcher) override {
        return watchers_.add(std::move(watcher));
    }

    // What watchers hear of `event`; nothing for events they do not watch.
    static std::optional<InputEvent> translate(const GdkEvent* event);

private:
    CallbackList<const InputEvent&> watchers_;
};

} // namespace pelloro
