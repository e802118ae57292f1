/*
 * Turns desktop property changes on the X root window into `onActiveSpaceChanged` calls, through a
 * GDK filter added in the constructor and removed in the destructor.
 */
#include "Platform/Linux/X11Spaces.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>

namespace pelloro {

X11Spaces::X11Spaces() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return;
    root_ = gdk_get_default_root_window();
    // Setting the mask replaces it, so the events already selected are kept and property changes
    // added.
    gdk_window_set_events(root_,
                          static_cast<GdkEventMask>(gdk_window_get_events(root_) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root_, &X11Spaces::filter, this);
}

X11Spaces::~X11Spaces() {
    // Null when the default display was missing or not X11; no filter was added then.
    if (root_)
        gdk_window_remove_filter(root_, &X11Spaces::filter, this);
}

GdkFilterReturn X11Spaces::filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != PropertyNotify)
        return GDK_FILTER_CONTINUE;
    auto* self = static_cast<X11Spaces*>(data);
    Display* display = event->xproperty.display;
    if (event->xproperty.atom == XInternAtom(display, "_NET_CURRENT_DESKTOP", False) &&
        self->onActiveSpaceChanged) {
        // The copy keeps the closure alive if the handler reassigns the member; `self` is not
        // touched afterwards.
        auto changed = self->onActiveSpaceChanged;
        changed();
    }
    return GDK_FILTER_CONTINUE;
}

bool X11Spaces::appActive() const {
    GList* windows = gtk_window_list_toplevels();
    bool active = false;
    for (GList* item = windows; item && !active; item = item->next)
        active = gtk_window_is_active(GTK_WINDOW(item->data));
    // Frees the list only; GTK owns the windows.
    g_list_free(windows);
    return active;
}

} // namespace pelloro
