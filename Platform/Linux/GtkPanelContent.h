// `PanelContent` as GTK widgets: a GtkOverlay with the web view's widget at the bottom, the overlay's
// view host over all of it, and the strip's view host at the top inside a drag area.
//
// The content holds its widgets with references of its own, the web view's included, so moving it
// from one window to another (`GtkPanelContent::widgetOf` gives what a window adds) never destroys
// the web view: a window only removes the content's root from itself and the next one adds it. A null
// web controller's view has no widget: the content then shows what lies behind it (the window's page
// colour) and the overlay.
//
// The drag area takes the strip's presses that its buttons leave: it asks `onStripPress` with the
// click count, and when that answers true it hands a drag past GTK's threshold to the window manager
// as a move of the window. Menus pop up under the button being clicked.
//
// Main thread only.
#pragma once

#include "Platform/Appearance.h"
#include "Platform/Linux/GtkViewHost.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/NativeView.h"
#include "Platform/PanelContent.h"

#include <gtk/gtk.h>
#include <optional>
#include <vector>

namespace pelloro {

class GtkPanelContent final : public PanelContent {
public:
    GtkPanelContent(Appearance& appearance, NativeView& web);
    ~GtkPanelContent() override;
    GtkPanelContent(const GtkPanelContent&) = delete;
    GtkPanelContent& operator=(const GtkPanelContent&) = delete;

    ViewHost& overlay() override { return overlay_; }
    ViewHost& strip() override { return strip_; }
    void setOverlayShown(bool shown) override;
    void setStripHeight(double points) override;
    void popUpMenu(std::vector<MenuRow> rows) override;
    void focusPage() override;
    bool shown() const override;

    // What a window adds to itself.
    GtkWidget* widget() const { return root_.get(); }
    // The web view's widget, or the empty stand-in of a null web controller.
    GtkWidget* page() const { return page_.get(); }
    // The pop-up menu, while it is up.
    GtkWidget* menu() const;
    GtkWidget* stripArea() const { return dragArea_.get(); }

    // The root of `content` when it is this layer's, else null.
    static GtkWidget* widgetOf(PanelContent& content);

private:
    struct Press {
        guint button;
        double x;
        double y;
        guint32 time;
    };

    bool onControl(GdkEventButton* event) const;
    gboolean pressed(GdkEventButton* event);
    gboolean moved(GdkEventMotion* event);

    Ref<GtkWidget> root_;
    Ref<GtkWidget> page_;
    GtkViewHost overlay_;
    GtkViewHost strip_;
    Ref<GtkWidget> dragArea_;
    Ref<GtkWidget> menu_;
    // The rows of the menu that is up: its items run them.
    std::vector<MenuRow> rows_;
    std::optional<Press> press_;
    std::vector<SignalConnection> signals_;
};

} // namespace pelloro
