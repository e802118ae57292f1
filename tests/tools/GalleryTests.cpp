// Runs the theme gallery and checks its pictures: both written, not blank, and different between the
// light and the dark palette (the dark one darker overall).
#include "Platform/Linux/Ownership.h"

#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    double meanLuminance = 0;
    std::size_t colours = 0;
};

std::optional<Picture> load(const std::filesystem::path& file) {
    pelloro::Error error;
    const auto image = pelloro::Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(file.c_str(), error.out()));
    if (!image) {
        ADD_FAILURE() << file << ": " << (error ? error.message() : "unreadable");
        return std::nullopt;
    }
    GdkPixbuf* pixbuf = image.get();
    Picture picture{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::set<std::uint32_t> colours;
    double sum = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    picture.meanLuminance = sum / (double(picture.width) * picture.height);
    picture.colours = colours.size();
    return picture;
}

TEST(Gallery, DrawsTheThemeInLightAndDark) {
    if (!g_getenv("DISPLAY"))
        GTEST_SKIP() << "no X display for the gallery to draw on: run under xvfb-run (scripts/test does)";
    const std::filesystem::path program = std::filesystem::path(PELLORO_BINARY_DIR) / "gallery";
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";

    gchar* made = g_dir_make_tmp("pelloro-gallery-XXXXXX", nullptr);
    ASSERT_TRUE(made);
    const std::filesystem::path outdir = made;
    g_free(made);

    const std::string resources = std::string(PELLORO_SOURCE_DIR) + "/Resources";
    gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(outdir.c_str()),
                     const_cast<gchar*>(resources.c_str()), nullptr};
    gint status = -1;
    GError* error = nullptr;
    gchar* standardError = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                             &standardError, &status, &error))
        << (error ? error->message : "");
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << standardError;
    g_free(standardError);

    auto light = load(outdir / "gallery-light.png");
    auto dark = load(outdir / "gallery-dark.png");
    ASSERT_TRUE(light && dark);
    for (const auto& picture : {*light, *dark}) {
        EXPECT_GT(picture.width, 600);
        EXPECT_GT(picture.height, 300);
        EXPECT_GT(picture.colours, 50u) << "a picture of one flat colour is empty";
    }
    EXPECT_EQ(light->width, dark->width) << "the same things drawn in both";
    EXPECT_GT(light->meanLuminance, dark->meanLuminance + 60) << "the dark palette draws darker";

    std::filesystem::remove_all(outdir);
}

} // namespace
