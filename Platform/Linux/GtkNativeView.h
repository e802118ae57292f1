// A `NativeView` of the Linux layer: a GTK widget that windows of this layer put into themselves
// (the web view, held by the panel and by the full-screen window in turn).
//
//   if (GtkWidget* widget = GtkNativeView::widgetOf(web.view())) gtk_container_add(overlay, widget);
//
// Main thread only.
#pragma once

#include "Platform/NativeView.h"

#include <gtk/gtk.h>

namespace pelloro {

class GtkNativeView : public NativeView {
public:
    // The widget; it lives as long as this view, whichever window holds it.
    virtual GtkWidget* widget() const = 0;

    // The widget of `view` when it is one of this layer's, else null (a test's stand-in view).
    static GtkWidget* widgetOf(NativeView& view) {
        auto* native = dynamic_cast<GtkNativeView*>(&view);
        return native ? native->widget() : nullptr;
    }
};

} // namespace pelloro
