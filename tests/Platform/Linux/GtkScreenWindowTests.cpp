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

class GtkScreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override { PELLORO_REQUIRE_GTK(); }
    void TearDown() override { pump(2); }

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
    EXPECT_EQ(window->focusedControl(), std::nullopt);

    GtkWidget* go = findButton(GTK_WIDGET(window->window()), "Go");
    ASSERT_NE(go, nullptr);
    gtk_widget_grab_focus(go);
    EXPECT_EQ(window->focusedControl(), "button");
    window->clearFocus();
    EXPECT_EQ(window->focusedControl(), std::nullopt);

    // The user's close hides the window and says so; the window can be shown again as it was.
    GdkEvent* event = gdk_event_new(GDK_DELETE);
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
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(closes, 1) << "closing from the app is not the user's close";
}

TEST_F(GtkScreenWindowTest, OnlyAShownTitleReachesTheTitleBar) {
    for (const bool shown : {true, false}) {
        auto window = make({.title = "About Pelloro", .titleShown = shown});
        GtkWidget* bar = gtk_window_get_titlebar(window->window());
        ASSERT_TRUE(GTK_IS_HEADER_BAR(bar));
        GtkWidget* title = gtk_header_bar_get_custom_title(GTK_HEADER_BAR(bar));
        ASSERT_TRUE(GTK_IS_LABEL(title));
        EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(title))), shown ? "About Pelloro" : "") << shown;
        EXPECT_STREQ(gtk_window_get_title(window->window()), "About Pelloro") << "kept for the window list";
    }
}

TEST(GtkScreenWindowColour, LightAndDarkWindowColours) {
    EXPECT_EQ(GtkScreenWindow::background(ColorScheme::light).red, 0xF1 / 255.0);
    EXPECT_EQ(GtkScreenWindow::background(ColorScheme::dark).blue, 0x1B / 255.0);
}

} // namespace
} // namespace pelloro
