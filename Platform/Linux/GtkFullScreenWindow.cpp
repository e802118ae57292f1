/*
 * Forwards a GtkInboxWindow's key commands, close requests and focus changes to the owner's
 * callbacks, and adds full screen. Entering and leaving are only requests: fullScreen_ moves when
 * the window-state event arrives, which then runs onDidEnter or onDidExit. A refusal known
 * beforehand is reported from an idle source.
 */
#include "Platform/Linux/GtkFullScreenWindow.h"

#include "Platform/Linux/X11Desktop.h"

namespace pelloro {

GtkFullScreenWindow::GtkFullScreenWindow(view::Rgba background) : window_(background) {
    GtkWindow* window = this->window();
    gtk_window_set_role(window, "full-screen");
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
    window_.setMinimumSize({420, 480});

    window_.onKey = [this](WindowKeys::Command command) {
        switch (command) {
        case WindowKeys::Command::cancel:
            // Called through a copy, so the handler may replace or clear onCancel while it runs;
            // the other callbacks follow the same pattern.
            if (auto cancel = onCancel)
                cancel();
            break;
        case WindowKeys::Command::close:
            if (auto close = onClose)
                close("cmd-w");
            break;
        case WindowKeys::Command::fullScreen:
            if (auto toggle = onToggle)
                toggle("keyboard");
            break;
        case WindowKeys::Command::none:
            break;
        }
    };
    window_.onCloseAsked = [this] {
        if (auto close = onClose)
            close("close button");
    };
    window_.onFocusChanged = [this] {
        if (auto changed = onFocusChanged)
            changed();
    };
    signals_.push_back(connect(window_.widget(), "window-state-event",
                               [this](GtkWidget*, GdkEventWindowState* event) -> gboolean {
                                   // The event also reports other states, such as maximized;
                                   // without this test those would repeat onDidEnter or onDidExit.
                                   if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN))
                                       return FALSE;
                                   fullScreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                                   auto answer = fullScreen_ ? onDidEnter : onDidExit;
                                   if (answer)
                                       answer();
                                   return FALSE;
                               }));
}

GtkFullScreenWindow::~GtkFullScreenWindow() {
    // The signal handlers and the idle source capture this, so both are dropped before the members
    // are destroyed.
    signals_.clear();
    refusal_.reset();
}

void GtkFullScreenWindow::setPanelLook(bool on) {
    gtk_window_set_decorated(window(), !on);
}

void GtkFullScreenWindow::setRegular(bool regular) {
    gtk_window_set_skip_taskbar_hint(window(), !regular);
    gtk_window_set_skip_pager_hint(window(), !regular);
}

void GtkFullScreenWindow::enterFullScreen() {
    // A widget has no GdkWindow until it is realized, and the check below needs one even before
    // the first showing.
    gtk_widget_realize(window_.widget());
    if (!X11Desktop::mayGoFullScreen(gtk_widget_get_window(window_.widget()))) {
        refusal_ = Source::attach(g_idle_source_new(), [this]() -> gboolean {
            if (auto refused = onDidFailToEnter)
                refused();
            return G_SOURCE_REMOVE;
        });
        return;
    }
    gtk_window_fullscreen(window());
}

void GtkFullScreenWindow::leaveFullScreen() {
    gtk_window_unfullscreen(window());
}

} // namespace pelloro
