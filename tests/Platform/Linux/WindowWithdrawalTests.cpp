// The inbox's windows hidden and shown again faster than the window manager works, on an X server of
// the test's own whose window manager (Support/SteppedWindowManager.h) takes each step when the test
// says: however its work falls between the app's requests, the window ends as the app last asked.
#include "Platform/Linux/GtkInboxWindow.h"
#include "Platform/Linux/X11Desktop.h"
#include "Support/GtkTestSupport.h"
#include "Support/PrivateDesktop.h"
#include "Support/SteppedWindowManager.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>

namespace pelloro {
namespace {

using testing::pump;
using testing::pumpUntil;

enum class Step {
    show,
    hide,
    // The window manager handles what waits for it until it takes a window or lets one go.
    managerStep,
    // The window manager handles every request waiting for it.
    managerAll,
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    bool endsShown;
};

class WindowWithdrawalTest : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        // Kept until the program ends, as GTK cannot close a display cleanly.
        static auto desktop = ManagedDesktop<SteppedWindowManager>::start("800x600x24");
        if (!desktop.display)
            GTEST_SKIP() << desktop.why;
        display_ = desktop.display;
        manager_ = desktop.manager.get();
        previous_ = gdk_display_get_default();
        gdk_display_manager_set_default_display(gdk_display_manager_get(), display_);
    }

    void TearDown() override {
        if (!display_)
            return;
        manager_->handleAll();
        pump(2);
        gdk_display_manager_set_default_display(gdk_display_manager_get(), previous_);
    }

    // Each request reaches the server before the window manager takes its next step.
    void take(Step step, GtkInboxWindow& window) {
        switch (step) {
        case Step::show:
            window.present({});
            break;
        case Step::hide:
            window.orderOut();
            break;
        case Step::managerStep:
            manager_->handleNextChange();
            break;
        case Step::managerAll:
            manager_->handleAll();
            break;
        }
        gdk_display_sync(display_);
    }

    // Whether the server has the window mapped, and the window manager holds it.
    bool mappedAndHeld(GtkInboxWindow& window) {
        GdkWindow* surface = gtk_widget_get_window(window.widget());
        if (!surface)
            return false;
        XWindowAttributes attributes{};
        return XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display_), GDK_WINDOW_XID(surface), &attributes) &&
               attributes.map_state == IsViewable && X11Desktop::heldByWindowManager(surface);
    }

    // Lets the window manager and GTK work until neither has anything left to do.
    void settle() {
        int quiet = 0;
        pumpUntil([&] {
            quiet = manager_->handleAll() == 0 ? quiet + 1 : 0;
            return quiet >= 3;
        });
    }

    GdkDisplay* display_ = nullptr;
    SteppedWindowManager* manager_ = nullptr;

private:
    GdkDisplay* previous_ = nullptr;
};

TEST_F(WindowWithdrawalTest, TheWindowEndsAsLastAskedHoweverTheWindowManagersWorkFalls) {
    using enum Step;
    const std::vector<Sequence> sequences{
        // Mapped again while still in the manager's frame, a window went with it when the manager read
        // the withdrawal, and never came back.
        {"hidden before the manager took it, shown again after", {show, hide, managerStep, show}, true},
        {"hidden and shown again before the manager took it", {show, hide, show}, true},
        {"hidden and shown again before the manager let it go", {show, managerAll, hide, show}, true},
        {"shown again while the manager lets it go", {show, managerAll, hide, managerStep, show}, true},
        {"hidden again before the manager let it go", {show, managerAll, hide, show, hide}, false},
        {"hidden again before the manager took it", {show, hide, managerStep, show, hide}, false},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        GtkInboxWindow window({1, 1, 1, 1});
        window.setFrame({100, 200, 400, 300});
        for (Step step : sequence.steps)
            take(step, window);
        EXPECT_EQ(window.visible(), sequence.endsShown) << "as asked, before the manager is done";
        settle();
        EXPECT_EQ(mappedAndHeld(window), sequence.endsShown);
        EXPECT_EQ(window.visible(), sequence.endsShown);
        if (sequence.endsShown) {
            EXPECT_TRUE(window.key()) << "the manager gives the window it takes the focus";
        }
    }
}

} // namespace
} // namespace pelloro
