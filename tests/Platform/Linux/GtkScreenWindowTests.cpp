/*
 * Exercises a screen window through the real GTK toolkit: the tests build it, show it, let the
 * main loop run, feed it synthetic GDK events and then read the outcome back from the widgets, the
 * callbacks and the window's own queries. Closing, title, keys, focus, dragging, frame and colours
 * are covered this way. The order matters, because a window has no GDK surface to send events to
 * until it is shown, and style and focus changes may need a turn of the loop before they can be
 * read. The colour test at the end needs no window and so no fixture.
 */
#include "Fakes/FakeAppearance.h"
#include "Platform/Linux/GtkScreenWindow.h"
#include "Support/GtkTestSupport.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
using testing::findButton;
using testing::findLabel;
using testing::pump;

// Holds what a window's body refers to. Windows are locals of the test bodies, so they are
// destroyed before the appearance and the counter they use.
class GtkScreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override { PELLORO_REQUIRE_GTK(); }
    // Runs after the test's window has been destroyed, so that events it left queued are handled
    // here and not in the next test.
    void TearDown() override { pump(2); }

    // The body captures the fixture, so a press of Go made by any event shows in pressed. The body
    // is set before the window is returned, so callers can show it at once.
    std::unique_ptr<GtkScreenWindow> make(ScreenWindow::Style style) {
        auto window = std::make_unique<GtkScreenWindow>(appearance, std::move(style));
        window->host().setBody([this] {
            return vstack({text("Screen"), button(text("Go"), [this] { ++pressed; })});
        });
        return window;
    }

    FakeAppearance appearance;
    int pressed = 0;
};

TEST_F(GtkScreenWindowTest, ShowsItsScreenWithNoControlFocusedAndHidesOnClose) {
    auto window = make({.title = "Pelloro Settings", .titleShown = true});
    int closes = 0;
    window->onClose = [&] { ++closes; };
    window->show();
    pump();
    EXPECT_TRUE(window->visible());
    EXPECT_FALSE(gtk_window_get_resizable(window->window()));
    EXPECT_STREQ(gtk_window_get_title(window->window()), "Pelloro Settings");
    ASSERT_NE(findLabel(GTK_WIDGET(window->window()), "Screen"), nullptr);
    // GTK tends to focus the first control when a window appears; here Go must stay unfocused
    // until something asks for it.
    EXPECT_EQ(window->focusedControl(), std::nullopt);

    GtkWidget* go = findButton(GTK_WIDGET(window->window()), "Go");
    ASSERT_NE(go, nullptr);
    gtk_widget_grab_focus(go);
    // The answer is the kind of control, not its label: the focused button reads Go but is
    // reported as button.
    EXPECT_EQ(window->focusedControl(), "button");
    window->clearFocus();
    EXPECT_EQ(window->focusedControl(), std::nullopt);

    // The user's close hides the window and says so; the window can be shown again as it was.
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // The event owns a reference to its window and gdk_event_free drops it, so one is taken here;
    // without it the window's own reference would be released.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window->window()))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump();
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(closes, 1);
    window->show();
    pump();
    EXPECT_TRUE(window->visible());
    EXPECT_NE(findLabel(GTK_WIDGET(window->window()), "Screen"), nullptr);

    window->close();
    // Checked without pumping first: close has to hide the window before it returns.
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(closes, 1) << "closing from the app is not the user's close";
}

TEST_F(GtkScreenWindowTest, OnlyAShownTitleReachesTheTitleBar) {
    for (const bool shown : {true, false}) {
        auto window = make({.title = "About Pelloro", .titleShown = shown});
        // With client-side decoration the visible title is a label set as the header bar's custom
        // title, separate from the window's title property. That is how the two can differ when
        // titleShown is false.
        GtkWidget* bar = gtk_window_get_titlebar(window->window());
        ASSERT_TRUE(GTK_IS_HEADER_BAR(bar));
        GtkWidget* title = gtk_header_bar_get_custom_title(GTK_HEADER_BAR(bar));
        ASSERT_TRUE(GTK_IS_LABEL(title));
        EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(title))), shown ? "About Pelloro" : "") << shown;
        EXPECT_STREQ(gtk_window_get_title(window->window()), "About Pelloro") << "kept for the window list";
    }
}

// Sends a full stroke, press then release, so that no key is left held down for the next one. The
// qualified calls reach the helper in the testing namespace, which handles one event at a time.
void sendKey(GtkWindow* window, guint keyval, guint state = 0) {
    testing::sendKey(GTK_WIDGET(window), GDK_KEY_PRESS, keyval, state);
    testing::sendKey(GTK_WIDGET(window), GDK_KEY_RELEASE, keyval, state);
}

TEST_F(GtkScreenWindowTest, ReturnAndEscapePressTheScreensKeyButtonsUnlessAControlTakesThem) {
    std::vector<std::string> keyed;
    // Read by the body when it is built, so a change takes effect only once the host updates.
    bool cancelEnabled = true;
    auto window = std::make_unique<GtkScreenWindow>(appearance, ScreenWindow::Style{.title = "Move"});
    window->host().setBody([&] {
        return hstack({button(
                           text("Not Now"), [&] { keyed.push_back("not now"); }, {}, ButtonKey::cancelAction)
                           .disabled(!cancelEnabled),
                       button(
                           text("Move"), [&] { keyed.push_back("move"); }, {}, ButtonKey::defaultAction),
                       button(text("Other"), [&] { keyed.push_back("other"); })});
    });
    window->show();
    pump();

    // Return and the keypad's Enter both count as the default key, hence move twice in the
    // expected list. No button has been focused by the test yet, so the window itself has to route
    // the keys.
    sendKey(window->window(), GDK_KEY_Return);
    sendKey(window->window(), GDK_KEY_KP_Enter);
    sendKey(window->window(), GDK_KEY_Escape);
    EXPECT_EQ(keyed, (std::vector<std::string>{"move", "move", "not now"}));

    keyed.clear();
    sendKey(window->window(), GDK_KEY_Return, GDK_CONTROL_MASK);
    sendKey(window->window(), GDK_KEY_Escape, GDK_SHIFT_MASK);
    EXPECT_TRUE(keyed.empty()) << "only the key on its own";

    cancelEnabled = false;
    // Rebuilds the body so that Not Now becomes disabled; changing the flag alone would leave the
    // old, enabled button in place.
    window->host().update();
    sendKey(window->window(), GDK_KEY_Escape);
    EXPECT_TRUE(keyed.empty()) << "a disabled button ignores its key";

    // A focused button takes Return itself.
    gtk_widget_grab_focus(findButton(GTK_WIDGET(window->window()), "Other"));
    // The expected list holds other alone: had the window handled the key as well, move would be
    // in it too.
    sendKey(window->window(), GDK_KEY_Return);
    pump();
    EXPECT_EQ(keyed, (std::vector<std::string>{"other"}));
}

TEST_F(GtkScreenWindowTest, SaysWhenItLosesTheKeyboardFocusWhileShown) {
    auto window = make({.title = "Pelloro Settings", .titleShown = true});
    int lost = 0;
    window->onFocusLost = [&] { ++lost; };
    window->show();
    pump();
    auto focus = [&](bool in) { testing::giveKeyboardFocus(GTK_WIDGET(window->window()), in); };
    focus(true);
    // Showing the window and giving it focus may already have reported a loss; the count starts
    // from a window known to be focused.
    lost = 0;
    focus(false);
    EXPECT_EQ(lost, 1);
    // Gaining the focus must not be reported, so the count stays at 1.
    focus(true);
    EXPECT_EQ(lost, 1);
}

// The title and the close button are drawn in the scheme's ink, which the desktop's light theme would
// otherwise leave dark on the dark bar; a change of scheme while the window exists reaches them.
// A press on the screen's background starts moving the window (with no window manager to ask, GTK moves
// it itself under a pointer grab).
TEST_F(GtkScreenWindowTest, ThePressOnTheBackgroundMovesTheWindow) {
    auto window = make({.title = "Pelloro Settings", .titleShown = true});
    window->show();
    pump();
    GtkWidget* toplevel = GTK_WIDGET(window->window());
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // The bin's child is the screen's content; the header bar is not part of it, so the point
    // chosen below cannot fall on the title bar.
    GtkWidget* screen = gtk_bin_get_child(GTK_BIN(toplevel));
    GtkAllocation area;
    gtk_widget_get_allocation(screen, &area);
    // A press on the window's own surface, at the screen's bottom corner: background, no control there.
    auto press = [&](guint button) {
        int x = 0, y = 0;
        // The event carries coordinates of the toplevel's surface, while the corner is known
        // relative to the screen. The two differ by the title bar and any shadow GTK draws, so the
        // point, 2 in from the right and bottom edges, is translated.
        gtk_widget_translate_coordinates(screen, toplevel, area.width - 2, area.height - 2, &x, &y);
        GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        event->button.button = button;
        event->button.x = x;
        event->button.y = y;
        event->button.x_root = 100;
        event->button.y_root = 100;
        event->button.time = GDK_CURRENT_TIME;
        // The move is made by grabbing the pointer, so the event has to name the device that
        // pressed; the same device is asked about its grab afterwards.
        gdk_event_set_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
        pump();
    };
    // Goes first because the primary press leaves a grab behind, which would make this check fail.
    press(GDK_BUTTON_SECONDARY);
    EXPECT_FALSE(gdk_display_device_is_grabbed(display, pointer)) << "only the primary button moves it";
    press(GDK_BUTTON_PRIMARY);
    EXPECT_TRUE(gdk_display_device_is_grabbed(display, pointer)) << "the background moves the window";
    EXPECT_EQ(pressed, 0);
    // No release event follows the press, so the grab is ended by hand; otherwise the pointer
    // would stay captured on the display.
    gdk_seat_ungrab(gdk_display_get_default_seat(display));
    window->close();
}

// Without a compositor GTK would frame the window with a band of the theme's colour.
TEST_F(GtkScreenWindowTest, NoBandFramesTheWindowWithoutACompositor) {
    auto window = make({.title = "Pelloro Settings", .titleShown = true});
    window->show();
    pump();
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(window->window()));
    // GTK puts this style class on a client-decorated window when it cannot draw transparent
    // shadows, which is the case the test is about.
    if (!gtk_style_context_has_class(context, "solid-csd"))
        GTEST_SKIP() << "the display has a compositor; GTK draws no solid frame here";
    GtkBorder padding, border;
    gtk_style_context_get_padding(context, gtk_style_context_get_state(context), &padding);
    gtk_style_context_get_border(context, gtk_style_context_get_state(context), &border);
    // CSS allows neither negative padding nor negative border widths, so a sum of 0 means that
    // each side is 0.
    EXPECT_EQ(padding.left + padding.right + padding.top + padding.bottom, 0);
    EXPECT_EQ(border.left + border.right + border.top + border.bottom, 0);
    window->close();
}

TEST_F(GtkScreenWindowTest, TheTitleBarsTitleAndCloseButtonFollowTheScheme) {
    auto window = make({.title = "Pelloro Settings", .titleShown = true});
    window->show();
    pump();
    GtkWidget* bar = gtk_window_get_titlebar(window->window());
    ASSERT_NE(bar, nullptr);
    GtkWidget* title = findLabel(bar, "Pelloro Settings");
    ASSERT_NE(title, nullptr);
    GtkWidget* close = nullptr;
    // forall also visits internal children, which foreach would pass over; the header bar keeps
    // its window buttons in such a box. The callbacks are plain C functions and cannot capture, so
    // the result travels through the data pointer, two levels deep.
    gtk_container_forall(
        GTK_CONTAINER(bar),
        [](GtkWidget* child, gpointer found) {
            if (GTK_IS_CONTAINER(child))
                gtk_container_forall(
                    GTK_CONTAINER(child),
                    [](GtkWidget* inner, gpointer out) {
                        if (GTK_IS_BUTTON(inner))
                            *static_cast<GtkWidget**>(out) = inner;
                    },
                    found);
        },
        &close);
    ASSERT_NE(close, nullptr);
    // Reads the colour after the style cascade for the widget's present state, so a theme rule
    // that overrides the window's ink would show up.
    auto ink = [](GtkWidget* widget) {
        GdkRGBA colour;
        GtkStyleContext* context = gtk_widget_get_style_context(widget);
        gtk_style_context_get_color(context, gtk_style_context_get_state(context), &colour);
        return colour;
    };
    for (auto scheme : {ColorScheme::dark, ColorScheme::light}) {
        // The same window goes through both schemes, so colours set once at construction would
        // fail in one of the rounds.
        appearance.set(scheme);
        pump();
        const auto want = GtkScreenWindow::ink(scheme);
        for (GtkWidget* widget : {title, close}) {
            const auto got = ink(widget);
            // A tolerance of 0.01 is about 2.5 steps of a 255-step channel, enough to absorb
            // rounding of the colour on its way through CSS.
            EXPECT_NEAR(got.red, want.red, 0.01) << (scheme == ColorScheme::dark ? "dark" : "light");
            EXPECT_NEAR(got.blue, want.blue, 0.01) << (scheme == ColorScheme::dark ? "dark" : "light");
        }
    }
}

TEST(GtkScreenWindowColour, LightAndDarkWindowColours) {
    // The comparison is exact: 0xF1 is 241, giving a red of about 0.945, and 0x1B is 27, giving a
    // blue of about 0.106.
    EXPECT_EQ(GtkScreenWindow::background(ColorScheme::light).red, 0xF1 / 255.0);
    EXPECT_EQ(GtkScreenWindow::background(ColorScheme::dark).blue, 0x1B / 255.0);
}

} // namespace
} // namespace pelloro
