// The panel's GTK windows on an X server of their own with a real window manager (openbox): how the
// panel floats, its keys, focus and strip; the full-screen window's trip; the content moving between
// windows with the same web view; menus, fades and painted frames.
#include "Fakes/FakeAppearance.h"
#include "Platform/Linux/GdkScreens.h"
#include "Platform/Linux/GtkFullScreenWindow.h"
#include "Platform/Linux/GtkNativeView.h"
#include "Platform/Linux/GtkPanelContent.h"
#include "Platform/Linux/GtkPanelWindow.h"
#include "Platform/Linux/X11Desktop.h"
#include "Support/Compositor.h"
#include "Support/GtkTestSupport.h"
#include "Support/PrivateDesktop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pelloro {
namespace {

using testing::pump;
using testing::pumpUntil;

constexpr view::Rgba paper{241.0 / 255, 236.0 / 255, 226.0 / 255, 1};

// A web view's stand-in: a plain widget that can take the focus.
class StandInWebView final : public GtkNativeView {
public:
    StandInWebView() : widget_(Ref<GtkWidget>::retain(gtk_label_new("the inbox page"))) {
        gtk_widget_set_can_focus(widget_.get(), TRUE);
    }
    GtkWidget* widget() const override { return widget_.get(); }

private:
    Ref<GtkWidget> widget_;
};

class PanelWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        if (!PrivateXServer::has("xdotool"))
            GTEST_SKIP() << "xdotool is not installed; these tests press keys and click with it";
        PrivateDesktop& desktop = PrivateDesktop::shared();
        if (!desktop.display)
            GTEST_SKIP() << desktop.why;
        server_ = desktop.server.get();
        display_ = desktop.display;
        previous_ = gdk_display_get_default();
        gdk_display_manager_set_default_display(gdk_display_manager_get(), display_);
        web = std::make_unique<StandInWebView>();
        content = std::make_unique<GtkPanelContent>(appearance, *web);
    }

    void TearDown() override {
        content.reset();
        web.reset();
        if (display_) {
            pump(2);
            gdk_display_manager_set_default_display(gdk_display_manager_get(), previous_);
        }
    }

    // Runs a client of the test's X server (xdotool) and waits for it.
    void run(const std::vector<std::string>& argv) {
        std::string output;
        ASSERT_TRUE(server_->run(argv, &output)) << argv.front() << ": " << output;
    }

    std::unique_ptr<GtkPanelWindow> shownPanel(Rect frame = {100, 200, 800, 600}) {
        auto panel = std::make_unique<GtkPanelWindow>(frame, paper);
        panel->hold(*content);
        panel->present({});
        EXPECT_TRUE(pumpUntil([&] { return panel->key(); })) << "the window manager gave it no focus";
        return panel;
    }

    // Prepares `panel` at `frame` and waits until its content is back in it from its page's first
    // painting off the screen.
    void prepared(GtkPanelWindow& panel, Rect frame) {
        panel.prepare(frame);
        ASSERT_TRUE(pumpUntil([&] {
            return gtk_widget_get_toplevel(content->page()) == GTK_WIDGET(panel.window()) &&
                   gtk_widget_get_realized(content->page());
        })) << "the content never came back to the panel laid out";
    }

    // The 32-bit values of a property of `window` (atoms come back as their names).
    std::vector<std::string> atoms(GtkWindow* window, const char* property) {
        Display* x = GDK_DISPLAY_XDISPLAY(display_);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))),
                           XInternAtom(x, property, False), 0, 64, False, AnyPropertyType, &type, &format,
                           &count, &after, &data);
        std::vector<std::string> names;
        for (unsigned long i = 0; data && i < count; ++i) {
            const long value = reinterpret_cast<long*>(data)[i];
            if (type == XA_ATOM) {
                char* name = XGetAtomName(x, static_cast<Atom>(value));
                names.emplace_back(name ? name : "");
                XFree(name);
            } else {
                names.push_back(std::to_string(static_cast<unsigned long>(value) & 0xFFFFFFFFUL));
            }
        }
        if (data)
            XFree(data);
        return names;
    }

    // Runs the main loop until `done` has held for a few turns in a row. A window made again is placed
    // by the window manager some turns after it is mapped, X reports the place before GTK hears of it,
    // and on a busy machine the two come in separate turns.
    static bool pumpUntilSteady(const std::function<bool()>& done) {
        int steady = 0;
        return pumpUntil([&] {
            steady = done() ? steady + 1 : 0;
            return steady >= 3;
        });
    }

    // Where X has the window, from the screen's top left: x, y, width, height.
    static std::array<int, 4> placeOnScreen(GtkWidget* window) {
        std::array<int, 4> place{};
        if (GdkWindow* surface = gtk_widget_get_window(window)) {
            gdk_window_get_origin(surface, &place[0], &place[1]);
            place[2] = gdk_window_get_width(surface);
            place[3] = gdk_window_get_height(surface);
        }
        return place;
    }

    // The window drawn as it would be on screen; answers the opacity (0 to 255) of a point of it.
    static std::function<int(int, int)> alphaOf(GtkWidget* window) {
        const int width = gtk_widget_get_allocated_width(window);
        const int height = gtk_widget_get_allocated_height(window);
        std::shared_ptr<cairo_surface_t> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
        cairo_t* cr = cairo_create(surface.get());
        gtk_widget_draw(window, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface.get());
        return [surface](int x, int y) {
            const auto* row = cairo_image_surface_get_data(surface.get()) +
                              y * cairo_image_surface_get_stride(surface.get());
            return static_cast<int>(reinterpret_cast<const std::uint32_t*>(row)[x] >> 24);
        };
    }

    static bool has(const std::vector<std::string>& values, const std::string& value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    }

    FakeAppearance appearance;
    std::unique_ptr<StandInWebView> web;
    std::unique_ptr<GtkPanelContent> content;

private:
    const PrivateXServer* server_ = nullptr;
    GdkDisplay* display_ = nullptr;
    GdkDisplay* previous_ = nullptr;
};

TEST_F(PanelWindowsTest, ThePanelFloatsAboveOtherWindowsOnEveryWorkspaceOutOfTheTaskbar) {
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(other), 400, 300);
    gtk_widget_show(other);
    auto panel = shownPanel();

    EXPECT_TRUE(has(atoms(panel->window(), "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(has(atoms(panel->window(), "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(has(atoms(panel->window(), "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_PAGER"));
    EXPECT_EQ(atoms(panel->window(), "_NET_WM_DESKTOP"), std::vector<std::string>{"4294967295"}) << "sticky";
    EXPECT_EQ(atoms(panel->window(), "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
    EXPECT_EQ(panel->frame(), (Rect{100, 200, 800, 600}));
    int x = 0, y = 0;
    gtk_window_get_position(panel->window(), &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 1000 - 200 - 600) << "the core's origin is at the bottom left";
    EXPECT_TRUE(panel->onScreen());
    EXPECT_TRUE(panel->onActiveSpace());

    // The other window comes forward with the focus; the panel stays above it, and hears the loss.
    int resigned = 0;
    panel->onResignKey = [&] { ++resigned; };
    gtk_window_present_with_time(GTK_WINDOW(other), X11Desktop::requestTime(other, 0));
    // The other window's focus-in and the panel's focus-out may come in separate turns on a busy machine.
    ASSERT_TRUE(
        pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(other)) && !panel->key() && resigned >= 1; }));
    EXPECT_FALSE(panel->key());
    EXPECT_GE(resigned, 1);
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(xDisplay, DefaultRootWindow(xDisplay), &root, &parent, &children, &count);
    // Stacking is bottom to top; each client sits in a frame of the window manager's.
    auto indexOf = [&](GtkWidget* widget) {
        Window client = GDK_WINDOW_XID(gtk_widget_get_window(widget));
        for (unsigned i = 0; i < count; ++i) {
            Window r = 0, p = 0, *inner = nullptr;
            unsigned n = 0;
            XQueryTree(xDisplay, children[i], &r, &p, &inner, &n);
            const bool holds = children[i] == client || std::find(inner, inner + n, client) != inner + n;
            if (inner)
                XFree(inner);
            if (holds)
                return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_GT(indexOf(GTK_WIDGET(panel->window())), indexOf(other));
    XFree(children);
    gtk_widget_destroy(other);
}

// The global shortcut listens on an X connection of its own, so it can show the panel again before GTK
// has read the focus loss of the hide just before: that loss is the last showing's, not a click away.
TEST_F(PanelWindowsTest, AFocusLossFromTheLastShowingIsNotHeardAfterTheNextShow) {
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(other), 400, 300);
    gtk_widget_show(other);
    auto panel = shownPanel();
    int resigned = 0;
    panel->onResignKey = [&] { ++resigned; };

    for (int round = 0; round < 5; ++round) {
        panel->orderOut();
        // The server has unmapped it and queued the focus loss; GTK has not read it yet.
        gdk_display_sync(gdk_display_get_default());
        panel->present({});
        ASSERT_TRUE(pumpUntil([&] { return panel->key(); })) << "the window manager gave it no focus";
        pump();
    }
    EXPECT_EQ(resigned, 0);

    // Once on screen, a real loss is heard. The focus can reach the panel before GTK reads its map, and
    // the other window's focus-in and the panel's focus-out may come in separate turns on a busy machine.
    ASSERT_TRUE(pumpUntil([&] { return panel->onScreen(); }));
    gtk_window_present_with_time(GTK_WINDOW(other), X11Desktop::requestTime(other, 0));
    ASSERT_TRUE(pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(other)) && resigned >= 1; }));
    EXPECT_GE(resigned, 1);
    gtk_widget_destroy(other);
}

TEST_F(PanelWindowsTest, ThePanelsKeys) {
    auto panel = shownPanel();
    std::vector<std::string> heard;
    panel->onCancel = [&] { heard.push_back("cancel"); };
    panel->onFullScreen = [&](std::string source) { heard.push_back("full screen " + source); };
    for (const char* keys : {"Escape", "ctrl+w", "F11", "ctrl+super+f", "ctrl+shift+w", "w"}) {
        const auto before = heard.size();
        run({"xdotool", "key", keys});
        pumpUntil([&] { return heard.size() > before; }, 100);
    }
    EXPECT_EQ(heard,
              (std::vector<std::string>{"cancel", "cancel", "full screen keyboard", "full screen keyboard"}));
}

TEST_F(PanelWindowsTest, TheStripsEmptyPartMovesThePanelAndADoubleClickIsAskedFor) {
    auto panel = shownPanel({100, 200, 800, 600});
    std::vector<int> presses;
    content->onStripPress = [&](int clicks) {
        presses.push_back(clicks);
        return clicks != 2;
    };
    int moves = 0;
    panel->onFrameChanged = [&] { ++moves; };
    // The strip's empty part, right of the buttons, 10 points below the window's top.
    content->setStripHeight(32);
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_allocated_height(content->stripArea()) == 32; }));
    run({"xdotool", "mousemove", "500", "210", "click", "--repeat", "2", "--delay", "50", "1"});
    ASSERT_TRUE(pumpUntil([&] { return std::count(presses.begin(), presses.end(), 2) == 1; }))
        << ::testing::PrintToString(presses);

    // Past the drag threshold the window manager takes the pointer; it follows the pointer from the
    // press once it has it, which the test sees only as the window moving.
    run({"xdotool", "mousemove", "500", "210", "mousedown", "1"});
    ASSERT_TRUE(pumpUntil([&] { return presses.size() == 3; }));
    run({"xdotool", "mousemove", "560", "260"});
    for (int step = 0; step < 200 && panel->frame().minX() == 100; ++step) {
        run({"xdotool", "mousemove", std::to_string(600 + step % 2), "300"});
        pump(5);
    }
    run({"xdotool", "mousemove", "600", "300", "mouseup", "1"});
    EXPECT_TRUE(pumpUntil([&] { return std::abs(panel->frame().minX() - 200) <= 1; }))
        << "the window manager moved nothing: " << panel->frame();
    EXPECT_TRUE(pumpUntil([&] { return moves >= 1; })) << "the move went unheard";
}

TEST_F(PanelWindowsTest, TheMoreMenuPopsUpUnderItsButtonAndRunsItsRows) {
    auto panel = shownPanel();
    int reloads = 0;
    content->popUpMenu({{"Reload", KeyHint{.key = "r", .ctrl = true}, [&] { ++reloads; }},
                        MenuRow::separator(),
                        {"Settings…", std::nullopt, [] {}}});
    ASSERT_TRUE(
        pumpUntil([&] { return content->menu() != nullptr && gtk_widget_get_mapped(content->menu()); }));
    EXPECT_TRUE(panel->focusInChild()) << "the panel's own menu is no click elsewhere";
    GList* items = gtk_container_get_children(GTK_CONTAINER(content->menu()));
    ASSERT_EQ(g_list_length(items), 3u);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(items->data));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Reload");
    guint key = 0;
    GdkModifierType mods{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
    EXPECT_EQ(key, static_cast<guint>(GDK_KEY_r));
    EXPECT_EQ(mods, GDK_CONTROL_MASK);
    gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
    g_list_free(items);
    EXPECT_EQ(reloads, 1);
    gtk_menu_shell_cancel(GTK_MENU_SHELL(content->menu()));
    ASSERT_TRUE(pumpUntil([&] { return content->menu() == nullptr; }));
    EXPECT_FALSE(panel->focusInChild());
}

// The window manager draws the panel no frame: a hairline of its own marks its edge against a light
// window behind, all the way round, and leaves what is inside as it was.
TEST_F(PanelWindowsTest, ThePanelDrawsAnEdgeOfItsOwn) {
    auto panel = shownPanel({100, 200, 400, 300});
    GtkWidget* widget = GTK_WIDGET(panel->window());
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto green = [&](int x, int y) {
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return (reinterpret_cast<const std::uint32_t*>(row)[x] >> 8) & 0xFF;
    };
    const struct {
        int edgeX, edgeY, insideX, insideY;
    } places[] = {
        {0, height / 2, 3, height / 2},
        {width - 1, height / 2, width - 4, height / 2},
        {width / 2, height - 1, width / 2, height - 4},
    };
    for (const auto& place : places)
        EXPECT_LT(green(place.edgeX, place.edgeY), green(place.insideX, place.insideY))
            << place.edgeX << "," << place.edgeY;
    cairo_surface_destroy(surface);
}

TEST_F(PanelWindowsTest, FadesEndAtOnceWithoutACompositorAndAPaintedFrameIsReported) {
    auto panel = std::make_unique<GtkPanelWindow>(Rect{100, 200, 800, 600}, paper);
    panel->hold(*content);
    int painted = 0;
    panel->setAlpha(0);
    panel->present({});
    panel->whenPainted([&] { ++painted; });
    bool faded = false;
    panel->fade(
        1, Seconds(0.18), [](double p) { return p; }, [&] { faded = true; });
    EXPECT_EQ(panel->alpha(), 1) << "no compositor: nothing could show it translucent";
    EXPECT_FALSE(faded) << "the end comes on a later turn";
    ASSERT_TRUE(pumpUntil([&] { return faded && painted == 1; }));

    // Hidden before its next frame is painted, the waiter is dropped.
    panel->whenPainted([&] { ++painted; });
    panel->orderOut();
    panel->present({});
    pump();
    EXPECT_EQ(painted, 1);
}

TEST_F(PanelWindowsTest, APreparedPanelIsMadeAndLaidOutAtItsFrameWithNothingOnScreen) {
    GtkPanelWindow panel({0, 0, 500, 500}, paper);
    panel.hold(*content);
    const Rect frame{100, 200, 800, 600};

    prepared(panel, frame);

    GtkWidget* window = GTK_WIDGET(panel.window());
    ASSERT_TRUE(gtk_widget_get_realized(window));
    EXPECT_TRUE(gtk_widget_get_realized(web->widget()));
    EXPECT_EQ(gtk_widget_get_allocated_width(window), 800);
    EXPECT_EQ(gtk_widget_get_allocated_height(window), 600);
    EXPECT_EQ(gtk_widget_get_allocated_width(web->widget()), 800);
    EXPECT_GT(gtk_widget_get_allocated_height(web->widget()), 0);
    EXPECT_FALSE(panel.visible());
    XWindowAttributes attributes{};
    XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window)),
                         GDK_WINDOW_XID(gtk_widget_get_window(window)), &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    // Its first showing is at that size.
    panel.present({});
    ASSERT_TRUE(pumpUntil([&] { return panel.key(); })) << "the window manager gave it no focus";
    EXPECT_EQ(panel.frame().size, frame.size);
    EXPECT_EQ(gtk_widget_get_allocated_width(web->widget()), 800);
}

// WebKit paints a page only while its view is mapped, and its first painting waits for the web process
// to render the page cold. A prepared panel has its page drawn ahead, at the body's size, in a window
// wholly off the screen, with the panel itself never mapped; then it holds the page again, unmapped.
TEST_F(PanelWindowsTest, APreparedPanelsPageIsDrawnOffTheScreenAndEndsUnmappedInThePanel) {
    GtkPanelWindow panel({0, 0, 500, 500}, paper);
    panel.hold(*content);
    GtkWidget* page = content->page();
    GtkWidget* window = GTK_WIDGET(panel.window());
    struct Drawing {
        int width;
        int height;
        std::array<int, 4> place;
        bool panelMapped;
    };
    std::vector<Drawing> drawings;
    const auto drawn = connectAfter(page, "draw", [&](GtkWidget* widget, cairo_t*) -> gboolean {
        drawings.push_back({gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                            placeOnScreen(gtk_widget_get_toplevel(widget)),
                            gtk_widget_get_mapped(window) != FALSE});
        return FALSE;
    });

    prepared(panel, {100, 200, 800, 600});

    ASSERT_FALSE(drawings.empty()) << "the page was first drawn only when the panel showed";
    for (const Drawing& drawing : drawings) {
        EXPECT_EQ(drawing.width, 800);
        EXPECT_EQ(drawing.height, 600);
        const auto [x, y, width, height] = drawing.place;
        EXPECT_TRUE(x + width <= 0 || y + height <= 0) << "on screen at " << x << "," << y;
        EXPECT_FALSE(drawing.panelMapped);
    }
    EXPECT_FALSE(gtk_widget_get_mapped(page)) << "WebKit would keep the hidden page running at full speed";
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            << (title ? title : "a window without a title");
    }
    g_list_free(windows);
    EXPECT_EQ(gtk_widget_get_allocated_width(page), 800);

    // Prepared again, or shown, it goes nowhere else.
    const auto before = drawings.size();
    panel.prepare({100, 200, 800, 600});
    pump();
    EXPECT_EQ(drawings.size(), before);
    panel.present({});
    ASSERT_TRUE(pumpUntil([&] { return drawings.size() > before; }));
    EXPECT_EQ(gtk_widget_get_toplevel(page), window);
    EXPECT_TRUE(drawings.back().panelMapped);
}

// WebKit tells a page it is hidden, and slows its timers, only while the view's widget is unmapped: a
// panel kept mapped out of sight (moved away, or clear) would leave the page running at full speed.
TEST_F(PanelWindowsTest, ThePageIsUnmappedWheneverThePanelIsNotShowing) {
    GtkWidget* page = content->page();
    auto panel = std::make_unique<GtkPanelWindow>(Rect{100, 200, 800, 600}, paper);
    panel->hold(*content);
    pump();
    EXPECT_FALSE(gtk_widget_get_mapped(page)) << "held by a panel never shown";
    const struct {
        const char* step;
        bool show;
    } steps[] = {{"shown", true}, {"hidden", false}, {"shown again", true}, {"hidden again", false}};
    for (const auto& step : steps) {
        if (step.show)
            panel->present({});
        else
            panel->orderOut();
        EXPECT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(page) == step.show; })) << step.step;
    }
    panel->setAlpha(0);
    panel->present({});
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(page); }));
    panel->fade(
        0, Seconds(0.18), [](double p) { return p; }, [&] { panel->orderOut(); });
    EXPECT_TRUE(pumpUntil([&] { return !gtk_widget_get_mapped(page); })) << "faded out";
}

TEST_F(PanelWindowsTest, FullScreenTripAndTheSameWebViewBackInANewPanel) {
    GtkWidget* page = content->page();
    EXPECT_EQ(page, web->widget());
    auto panel = shownPanel();
    EXPECT_EQ(gtk_widget_get_toplevel(page), GTK_WIDGET(panel->window()));

    // Into full screen: the content leaves the panel for the new window.
    auto window = std::make_unique<GtkFullScreenWindow>(paper);
    std::vector<std::string> heard;
    window->onDidEnter = [&] { heard.push_back("entered"); };
    window->onDidExit = [&] { heard.push_back("exited"); };
    window->onCancel = [&] { heard.push_back("esc"); };
    window->onClose = [&](std::string source) { heard.push_back("close " + source); };
    window->onToggle = [&](std::string source) { heard.push_back("toggle " + source); };
    panel->release();
    panel->orderOut();
    window->setPanelLook(true);
    window->hold(*content);
    window->setFrame(panel->frame());
    window->setRegular(true);
    window->present({});
    EXPECT_TRUE(window->holds());
    EXPECT_EQ(gtk_widget_get_toplevel(page), GTK_WIDGET(window->window()));
    window->enterFullScreen();
    ASSERT_TRUE(pumpUntil([&] { return window->isFullScreen(); })) << "openbox never made it full screen";
    EXPECT_EQ(heard, std::vector<std::string>{"entered"});
    ASSERT_TRUE(pumpUntil([&] { return window->frame() == Rect(0, 0, 1600, 1000); })) << window->frame();
    EXPECT_FALSE(has(atoms(window->window(), "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR")) << "regular";

    ASSERT_TRUE(pumpUntil([&] { return window->key(); }));
    run({"xdotool", "key", "F11"});
    run({"xdotool", "key", "ctrl+w"});
    run({"xdotool", "key", "Escape"});
    ASSERT_TRUE(pumpUntil([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"entered", "toggle keyboard", "close cmd-w", "esc"}));
    gtk_window_close(window->window());
    pump();
    EXPECT_EQ(heard.back(), "close close button");
    EXPECT_TRUE(window->visible()) << "the window never closes itself";

    window->leaveFullScreen();
    ASSERT_TRUE(pumpUntil([&] { return !window->isFullScreen(); }));
    EXPECT_EQ(heard.back(), "exited");

    // Back into a new panel; the old one goes. The page is the same widget, alive all along.
    window->release();
    panel.reset();
    auto next = shownPanel();
    window.reset();
    pump();
    EXPECT_EQ(content->page(), page);
    EXPECT_TRUE(G_IS_OBJECT(page));
    EXPECT_EQ(gtk_widget_get_toplevel(page), GTK_WIDGET(next->window()));
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(page)), std::string("the inbox page"));
}

// Where a compositor runs, the panel casts a shadow in a transparent band around its body. The band
// takes no clicks and is no part of the panel's place: the body sits where the panel was placed, with
// the compositor and after it stops, and the page stays the same all along.
// The placement is the body's: with the shadow's band around it the page is still laid out at its size.
TEST_F(PanelWindowsTest, APanelPreparedWhereACompositorRunsLaysOutItsPageAtTheBodysSize) {
    std::string why;
    auto compositor = Compositor::start(PrivateDesktop::shared(), why);
    if (!compositor)
        GTEST_SKIP() << why;
    GtkPanelWindow panel({0, 0, 500, 500}, paper);
    panel.hold(*content);
    ASSERT_TRUE(pumpUntil([&] { return gdk_screen_is_composited(gtk_widget_get_screen(web->widget())); }));
    prepared(panel, {100, 200, 800, 600});
    EXPECT_EQ(gtk_widget_get_allocated_width(web->widget()), 800);
    EXPECT_GT(gtk_widget_get_allocated_width(GTK_WIDGET(panel.window())), 800) << "no band was made";
}

TEST_F(PanelWindowsTest, WhereACompositorRunsThePanelCastsAShadowAroundItsBodyWhichStaysPut) {
    std::string why;
    auto compositor = Compositor::start(PrivateDesktop::shared(), why);
    if (!compositor)
        GTEST_SKIP() << why;
    const Rect body{100, 200, 800, 600};
    // The body in X's coordinates, from the top left.
    const std::array<int, 4> bodyOnScreen{100, 200, 800, 600};
    auto panel = shownPanel(body);
    GtkWidget* window = GTK_WIDGET(panel->window());
    GdkScreen* screen = gtk_widget_get_screen(window);

    EXPECT_EQ(gdk_window_get_visual(gtk_widget_get_window(window)), gdk_screen_get_rgba_visual(screen));
    const auto extents = atoms(panel->window(), "_GTK_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u) << "the window manager is told where the body is";
    const int left = std::stoi(extents[0]), right = std::stoi(extents[1]), top = std::stoi(extents[2]),
              bottom = std::stoi(extents[3]);
    EXPECT_GT(std::min({left, right, top, bottom}), 0);
    EXPECT_GT(bottom, top) << "the shadow falls downwards";
    EXPECT_EQ(placeOnScreen(window),
              (std::array<int, 4>{100 - left, 200 - top, 800 + left + right, 600 + top + bottom}));
    EXPECT_EQ(panel->frame(), body);

    // The shadow is painted in the band, fading out before the window's edge; the body is opaque.
    const auto alpha = alphaOf(window);
    const int width = 800 + left + right, height = 600 + top + bottom;
    EXPECT_EQ(alpha(left + 400, top + 300), 255);
    EXPECT_GT(alpha(left + 400, top + 600 + 2), 20) << "a shadow under the body";
    EXPECT_GT(alpha(left - 2, top + 300), 10) << "a shadow beside the body";
    const std::pair<int, int> edges[] = {
        {0, height / 2}, {width - 1, height / 2}, {width / 2, 0}, {width / 2, height - 1}, {0, 0}};
    for (const auto& [x, y] : edges)
        EXPECT_LE(alpha(x, y), 2) << "the shadow is cut at " << x << "," << y;

    // A click in the shadow does not reach the panel (openbox, which reads no input shapes, takes it in
    // its frame; other window managers hand it to the window below); one on the body does. The presses
    // come in order: the body's arriving means the shadow's would have.
    std::vector<int> pressedAt;
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    const auto pressed = connect(window, "button-press-event", [&](GtkWidget*, GdkEventButton* event) {
        if (event->type == GDK_BUTTON_PRESS &&
            std::find(pressedAt.begin(), pressedAt.end(), static_cast<int>(event->x_root)) == pressedAt.end())
            pressedAt.push_back(static_cast<int>(event->x_root));
        return FALSE;
    });
    run({"xdotool", "mousemove", "95", "500", "click", "1"});
    run({"xdotool", "mousemove", "300", "500", "click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return !pressedAt.empty(); }));
    EXPECT_EQ(pressedAt, std::vector<int>{300});

    // The compositor goes: so do the band and the RGBA visual; the body stays where it was, showing the
    // same page, and takes clicks up to its edge.
    GtkWidget* page = content->page();
    ASSERT_TRUE(compositor->stop());
    ASSERT_TRUE(pumpUntilSteady([&] {
        GdkWindow* surface = gtk_widget_get_window(window);
        return surface && gdk_window_get_visual(surface) == gdk_screen_get_system_visual(screen) &&
               gdk_window_is_viewable(surface) && placeOnScreen(window) == bodyOnScreen &&
               panel->frame() == body;
    })) << ::testing::PrintToString(placeOnScreen(window))
        << " " << panel->frame();
    EXPECT_TRUE(atoms(panel->window(), "_GTK_FRAME_EXTENTS").empty());
    EXPECT_EQ(panel->frame(), body);
    EXPECT_EQ(content->page(), page);
    EXPECT_EQ(gtk_widget_get_toplevel(page), window);
    EXPECT_TRUE(pumpUntil([&] { return panel->key(); })) << "shown again, it has the focus again";
    run({"xdotool", "mousemove", "107", "500", "click", "1"});
    EXPECT_TRUE(pumpUntil([&] { return pressedAt.size() == 2; }));
    EXPECT_EQ(pressedAt, (std::vector<int>{300, 107}));

    // A compositor that starts while the panel is hidden gives it its shadow at the next showing, the
    // body where it was placed.
    panel->orderOut();
    compositor = Compositor::start(PrivateDesktop::shared(), why);
    ASSERT_TRUE(compositor) << why;
    panel->present({});
    ASSERT_TRUE(pumpUntil([&] { return panel->key(); }));
    EXPECT_EQ(gdk_window_get_visual(gtk_widget_get_window(window)), gdk_screen_get_rgba_visual(screen));
    // The window made again is placed by the window manager a turn or more after it has the focus.
    const std::array<int, 4> shadowed{100 - left, 200 - top, 800 + left + right, 600 + top + bottom};
    pumpUntilSteady([&] { return placeOnScreen(window) == shadowed && panel->frame() == body; });
    EXPECT_EQ(placeOnScreen(window), shadowed);
    EXPECT_EQ(panel->frame(), body);
}

TEST_F(PanelWindowsTest, MonitorsAndTheirWorkAreasInTheCoresCoordinates) {
    GdkScreens screens;
    const auto areas = screens.screens();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].frame, Rect(0, 0, 1600, 1000));
    EXPECT_EQ(areas[0].visible, Rect(0, 0, 1600, 1000));
    run({"xdotool", "mousemove", "300", "100"});
    pump();
    EXPECT_EQ(screens.pointer(), (Point{300, 900}));
}

} // namespace
} // namespace pelloro
