// The reply window drawn for real by GTK, light and dark: the sender, the subject, the text field,
// Cancel and Send are there and readable on the palette's background. With PELLORO_SCREENSHOTS set to
// a folder, the pictures are written there (reply-window-light.png, reply-window-dark.png) to look at.
// On a desktop of its own with a window manager, the window takes typing at once, shows its
// placeholder while empty, sends on Ctrl+Return and cancels on Escape.
#include "Pelloro/Notifications/ReplyWindow.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkScreenWindow.h"
#include "Platform/Linux/GtkViewHost.h"
#include "Support/GtkTestSupport.h"
#include "Support/PrivateDesktop.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;

// A drawn widget as pixels, row after row from the top left. The list is empty when the widget had
// no size.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // ARGB

    // There is no bounds check, so callers keep x and y inside width and height.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // The mean of red, green and blue, from 0 to 255, with alpha ignored: 0xFF336699 gives (51 +
    // 102 + 153) / 3 = 102.
    static int brightness(std::uint32_t argb) {
        return static_cast<int>(((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 3;
    }
};

// Draws the widget into an image in memory, so windows lying over it cannot spoil the picture. The
// widget must have been laid out already, since the image takes its allocated size.
Picture draw(GtkWidget* widget, const char* file) {
    Picture picture{gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), {}};
    if (picture.width <= 0 || picture.height <= 0)
        return picture;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    // Cairo asks for a flush before the pixels are read directly; drawing still pending might
    // otherwise be missing.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows lie stride bytes apart, which may be more than width * 4, so the offset uses the
    // stride. ARGB32 keeps each pixel as one 32-bit word in native byte order, which is why it can
    // be read whole.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
    if (const char* folder = g_getenv("PELLORO_SCREENSHOTS"))
        cairo_surface_write_to_png(surface, (std::filesystem::path(folder) / file).c_str());
    cairo_surface_destroy(surface);
    return picture;
}

TEST(ReplyWindowOnScreen, LightAndDarkShowTheSenderSubjectFieldAndButtonsReadably) {
    if (!testing::gtkAvailable())
        GTEST_SKIP() << "no display for GTK (run under xvfb-run)";
    struct Case {
        ColorScheme scheme;
        const char* file;
        bool darkBackground;
    };
    for (const auto& c : {Case{ColorScheme::light, "reply-window-light.png", false},
                          Case{ColorScheme::dark, "reply-window-dark.png", true}}) {
        SCOPED_TRACE(c.file);
        GtkAppearance appearance({});
        GtkViewHost host(appearance);
        // The ampersand shows that the subject is drawn as plain text; read as Pango markup, a
        // bare & would be an error.
        const ReplyWindow::Draft draft{"Ann Lee", "Lunch on Friday & the plan for next week",
                                       "See you there"};
        host.setBody([&] {
            return ReplyWindow::screen(draft, {.changed = [](std::string) {}, .send = [] {}, .cancel = [] {}})
                .colorScheme(c.scheme);
        });
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), host.widget());
        gtk_widget_show_all(window);
        // Lets GTK lay the window out before sizes are read and the picture is drawn.
        testing::pump(50);

        EXPECT_NE(testing::findLabel(host.widget(), "Reply to Ann Lee"), nullptr);
        EXPECT_NE(testing::findLabel(host.widget(), "Lunch on Friday & the plan for next week"), nullptr);
        EXPECT_NE(testing::findButton(host.widget(), "Send"), nullptr);
        EXPECT_NE(testing::findButton(host.widget(), "Cancel"), nullptr);
        GtkWidget* field =
            testing::findWidget(host.widget(), [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
        ASSERT_NE(field, nullptr) << "a text field of several lines";
        EXPECT_GE(gtk_widget_get_allocated_width(field), 370) << "the field fills its frame's width";
        EXPECT_GE(gtk_widget_get_allocated_height(field), 110);

        const auto picture = draw(host.widget(), c.file);
        ASSERT_GT(picture.width, 380) << "the field's width and the padding";
        // A point this close to the corner lies in the padding, so its brightness is that of the
        // background alone.
        const int corner = Picture::brightness(picture.at(2, 2));
        EXPECT_EQ(corner < 100, c.darkBackground) << "the palette's background fills the window: " << corner;
        // The sender's name is drawn in the text colour, which stands out from the background.
        int contrasting = 0;
        // The box covers x 20 to 139 and y 20 to 39, at most 2400 pixels, where the sender's line
        // begins. The second bounds keep at() inside a smaller picture. More than 20 pixels must
        // differ from the background by over 100, in either direction, so one test serves light
        // and dark.
        for (int y = 20; y < 40 && y < picture.height; ++y)
            for (int x = 20; x < 140 && x < picture.width; ++x)
                contrasting += std::abs(Picture::brightness(picture.at(x, y)) - corner) > 100 ? 1 : 0;
        EXPECT_GT(contrasting, 20) << "the sender's line is readable";
        // Takes the host's widget down with the window while the host and the appearance are still
        // alive.
        gtk_widget_destroy(window);
    }
}

// The first word of the name is used, whatever whitespace surrounds it. A blank sender or a mail
// address gives the bare "Reply".
TEST(ReplyWindow, ThePlaceholderNamesTheSendersFirstName) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ann Lee", "Reply to Ann"}, {"  Ann \n Lee ", "Reply to Ann"},
        {"Ann", "Reply to Ann"},     {"", "Reply"},
        {" \t ", "Reply"},           {"ann@example.com", "Reply"},
    };
    for (const auto& [sender, placeholder] : cases)
        EXPECT_EQ(ReplyWindow::placeholder(sender), placeholder) << sender;
}

// Real screen windows that keep the last one made, to look inside it.
class KeptScreenWindows final : public ScreenWindows {
public:
    explicit KeptScreenWindows(Appearance& appearance) : real_(appearance) {}
    // Ownership goes to the caller and only a plain pointer is kept here.
    std::unique_ptr<ScreenWindow> make(ScreenWindow::Style style) override {
        auto made = real_.make(std::move(style));
        last = dynamic_cast<GtkScreenWindow*>(made.get());
        return made;
    }
    // Not owned: null before the first make(), and good only while the owner of that window keeps
    // it.
    GtkScreenWindow* last = nullptr;

private:
    GtkScreenWindows real_;
};

// Real key presses come from xdotool in a process of its own, so each step waits until its effect
// can be seen before the next one is checked.
TEST(ReplyWindowOnTheDesktop, TypingGoesToTheFieldCtrlReturnSendsEscapeCancelsAndThePlaceholderShows) {
    PELLORO_REQUIRE_GTK();
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; this test types with it";
    auto& desktop = PrivateDesktop::shared();
    if (!desktop.display)
        GTEST_SKIP() << desktop.why;
    // Named so that it lasts to the end of the test, past the inner block and the final pump.
    const PrivateDesktop::Default use(desktop);
    // Takes the arguments by value, as it puts the program's name in front. A failed ASSERT here
    // leaves only the lambda, and the test itself goes on to its next wait.
    auto keys = [&](std::vector<std::string> argv) {
        std::string output;
        argv.insert(argv.begin(), "xdotool");
        ASSERT_TRUE(desktop.server->run(argv, &output)) << output;
    };
    {
        // The inner block ends the reply window, its screen windows and the appearance before the
        // last pump, which then runs what their teardown left in GTK's loop.
        GtkAppearance appearance({});
        KeptScreenWindows windows(appearance);
        ReplyWindow reply(windows);
        std::vector<std::string> sent;
        const auto open = [&] {
            reply.open({.sender = "Ann Lee", .subject = "Lunch", .text = ""},
                       [&](std::string text) { sent.push_back(std::move(text)); });
        };
        open();
        ASSERT_NE(windows.last, nullptr);
        auto* window = GTK_WIDGET(windows.last->window());
        // Keys go to whichever window has the focus, so typing before this one is active would be
        // lost.
        ASSERT_TRUE(testing::pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); }))
            << "the window manager gave the window no focus";
        EXPECT_EQ(windows.last->focusedControl(), "text field");

        GtkWidget* placeholder = testing::findLabel(window, "Reply to Ann");
        ASSERT_NE(placeholder, nullptr) << "the placeholder is drawn in the field, not a tooltip";
        EXPECT_TRUE(gtk_widget_is_drawable(placeholder));

        keys({"type", "--delay", "20", "Hi"});
        ASSERT_TRUE(testing::pumpUntil([&] { return reply.draft().text == "Hi"; }))
            << "typed: \"" << reply.draft().text << "\"";
        EXPECT_FALSE(gtk_widget_is_drawable(placeholder)) << "the placeholder goes once there is text";

        // Return alone must not send: the draft becomes two lines, "Hi" and "Ann", and the list of
        // sent texts stays empty.
        keys({"key", "Return"});
        keys({"type", "Ann"});
        ASSERT_TRUE(testing::pumpUntil([&] { return reply.draft().text == "Hi\nAnn"; }))
            << "Return starts a new line: \"" << reply.draft().text << "\"";
        EXPECT_TRUE(sent.empty());

        keys({"key", "ctrl+Return"});
        ASSERT_TRUE(testing::pumpUntil([&] { return !sent.empty(); })) << "Ctrl+Return sends";
        EXPECT_EQ(sent, std::vector<std::string>{"Hi\nAnn"});
        EXPECT_FALSE(reply.visible());

        // The second opening is expected to use the same GTK window, since the pointer taken after
        // the first is checked again.
        open();
        ASSERT_TRUE(testing::pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
        keys({"type", "Later"});
        ASSERT_TRUE(testing::pumpUntil([&] { return reply.draft().text == "Later"; }));
        keys({"key", "Escape"});
        ASSERT_TRUE(testing::pumpUntil([&] { return !reply.visible(); })) << "Escape cancels";
        // Still the one text from Ctrl+Return, so Escape dropped "Later" without sending it.
        EXPECT_EQ(sent.size(), 1u);
    }
    testing::pump(2);
}

} // namespace
} // namespace pelloro
