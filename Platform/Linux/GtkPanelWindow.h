// `PanelWindow` on GTK 3 and X11: a utility window kept above the others, on every workspace, out of
// the taskbar and the pager, with no title bar (the content's strip is its bar) and resize handles
// along its edges, at least `PanelWindow::minimumSize` large. Where a compositor runs it casts a soft
// shadow around its body (Platform/Linux/GtkInboxWindow.h); its frame is always the body's.
//
// Fades change the window's opacity (_NET_WM_WINDOW_OPACITY) on its frame clock; without a compositor
// nothing can show a translucent window, so a fade then ends at once. `whenPainted` waits for the frame
// clock's paint after the window is mapped. The window counts as on screen while it is viewable, not
// wholly covered (as X reports without a compositor) and on the workspace in front.
//
//   GtkPanelWindow window(frame, PanelStyle::pageBackground);
//
// Main thread only.
#pragma once

#include "Platform/Linux/GtkInboxWindow.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/PanelWindow.h"

#include <gtk/gtk.h>
#include <vector>

namespace pelloro {

class GtkPanelWindow final : public PanelWindow {
public:
    GtkPanelWindow(Rect frame, view::Rgba background);
    ~GtkPanelWindow() override;
    GtkPanelWindow(const GtkPanelWindow&) = delete;
    GtkPanelWindow& operator=(const GtkPanelWindow&) = delete;

    Rect frame() const override { return window_.frame(); }
    bool placeKnown() const override { return X11Desktop::reportsPlaces(); }
    void setFrame(Rect frame) override { window_.setFrame(frame); }
    double titleBarHeight() const override { return 0; }
    void hold(PanelContent& content) override { window_.hold(content); }
    void release() override { window_.release(); }
    void present(UserTime time) override;
    void orderOut() override;
    void prepare(Rect frame) override;
    bool visible() const override { return window_.visible(); }
    bool key() const override { return window_.key(); }
    bool onScreen() const override;
    bool onActiveSpace() const override { return window_.onActiveSpace(); }
    double alpha() const override;
    void setAlpha(double alpha) override;
    void fade(double alpha, Seconds duration, std::function<double(double)> curve,
              std::function<void()> done) override;
    void whenPainted(std::function<void()> done) override;
    bool hasSheet() const override;
    bool focusInChild() const override;

    GtkWindow* window() const { return window_.window(); }

private:
    struct Fade {
        double from;
        double to;
        Seconds duration;
        std::function<double(double)> curve;
        std::function<void()> done;
        gint64 start = -1;
    };

    // The hairline along the panel's edge.
    void addHairline();
    void addEdges();
    void stopFade();
    void tick(GdkFrameClock* clock);
    // Hears the paints of the window's frame clock.
    void watchPaints();
    void painted();
    // Calls `done` on the next turn of the main loop.
    void later(std::function<void()> done);

    GtkInboxWindow window_;
    std::optional<Fade> fade_;
    guint tick_ = 0;
    std::vector<std::function<void()>> paintWaiters_;
    SignalConnection afterPaint_;
    bool obscured_ = false;
    std::vector<Source> later_;
    std::vector<SignalConnection> signals_;
};

} // namespace pelloro
