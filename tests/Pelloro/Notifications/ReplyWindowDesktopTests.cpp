// The reply window drawn for real by GTK, light and dark: the sender, the subject, the text field,
// Cancel and Send are there and readable on the palette's background. With PELLORO_SCREENSHOTS set to
// a folder, the pictures are written there (reply-window-light.png, reply-window-dark.png) to look at.
#include "Pelloro/Notifications/ReplyWindow.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkViewHost.h"
#include "Support/GtkTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // ARGB

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    static int brightness(std::uint32_t argb) {
        return static_cast<int>(((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 3;
    }
};

Picture draw(GtkWidget* widget, const char* file) {
    Picture picture{gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), {}};
    if (picture.width <= 0 || picture.height <= 0)
        return picture;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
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
        const ReplyWindow::Draft draft{"Ann Lee", "Lunch on Friday & the plan for next week",
                                       "See you there"};
        host.setBody([&] {
            return ReplyWindow::screen(draft, {.changed = [](std::string) {}, .send = [] {}, .cancel = [] {}})
                .colorScheme(c.scheme);
        });
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), host.widget());
        gtk_widget_show_all(window);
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
        const int corner = Picture::brightness(picture.at(2, 2));
        EXPECT_EQ(corner < 100, c.darkBackground) << "the palette's background fills the window: " << corner;
        // The sender's name is drawn in the text colour, which stands out from the background.
        int contrasting = 0;
        for (int y = 20; y < 40 && y < picture.height; ++y)
            for (int x = 20; x < 140 && x < picture.width; ++x)
                contrasting += std::abs(Picture::brightness(picture.at(x, y)) - corner) > 100 ? 1 : 0;
        EXPECT_GT(contrasting, 20) << "the sender's line is readable";
        gtk_widget_destroy(window);
    }
}

} // namespace
} // namespace pelloro
