// Runs the gallery and checks its pictures, of the theme and of every screen: written, not blank, and
// different between the light and the dark palette (the dark one darker overall).
#include "Platform/Linux/Ownership.h"
#include "Support/BuildFolder.h"

#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace {

// What load() measures in one picture: its size in pixels, the mean brightness on a scale of 0 to
// 255, and how many different RGB values occur.
struct Picture {
    int width = 0;
    int height = 0;
    double meanLuminance = 0;
    std::size_t colours = 0;
};

// A file that can't be read adds a test failure and gives nullopt, so a caller has to check the
// result before it uses it.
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
    // A row may end in padding, so the step to the next row is the row stride and not width times
    // channels.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::set<std::uint32_t> colours;
    double sum = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            // The weights add up to 1, so a white pixel counts 255 and a pure green one about 182.
            // The stored values are used as they are, without undoing their gamma.
            sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            // Red, green and blue are packed into one number, so (255, 128, 0) becomes 0xFF8000.
            // Alpha is left out: pixels that differ only in it count as one colour.
            colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    // The cast comes before the product, which keeps a large picture from overflowing int.
    picture.meanLuminance = sum / (double(picture.width) * picture.height);
    picture.colours = colours.size();
    return picture;
}

// The gallery is run once for the suite: it draws every screen of the app's windows too, which takes
// a while.
class Gallery : public ::testing::Test {
protected:
    // A fatal assertion here would not name the cause test by test, so each early return just
    // leaves `ran` false and SetUp() reports it.
    static void SetUpTestSuite() {
        if (!g_getenv("DISPLAY"))
            return;
        const std::filesystem::path program = pelloro::buildFolder() / "gallery";
        if (!std::filesystem::exists(program))
            return;
        gchar* made = g_dir_make_tmp("pelloro-gallery-XXXXXX", nullptr);
        if (!made)
            return;
        // Set only once the folder exists; while it is empty, TearDownTestSuite() has nothing to
        // remove.
        outdir = made;
        g_free(made);

        const std::string resources = std::string(PELLORO_SOURCE_DIR) + "/Resources";
        gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(outdir.c_str()),
                         const_cast<gchar*>(resources.c_str()), nullptr};
        gint status = -1;
        gchar* standardError = nullptr;
        // True only if the program started and ended with status 0. The exit status is looked at
        // second because it means nothing when the start failed.
        ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                           &standardError, &status, nullptr) &&
              g_spawn_check_wait_status(status, nullptr);
        // The pointer is still null when the program didn't start, and a std::string can't be made
        // from null.
        errors = standardError ? standardError : "";
        g_free(standardError);
    }
    static void TearDownTestSuite() {
        if (!outdir.empty())
            std::filesystem::remove_all(outdir);
    }
    // `ran` is false for a missing display and a missing program too, so those are told apart
    // first. What remains is a failed run, shown with the program's own error output.
    void SetUp() override {
        if (!g_getenv("DISPLAY"))
            GTEST_SKIP() << "no X display for the gallery to draw on: run under xvfb-run (scripts/test does)";
        ASSERT_TRUE(std::filesystem::exists(pelloro::buildFolder() / "gallery"))
            << "the gallery is not built";
        ASSERT_TRUE(ran) << errors;
    }

    // Static, because googletest makes a new fixture object for each test while the pictures are
    // shared by the suite.
    static inline std::filesystem::path outdir;
    static inline bool ran = false;
    static inline std::string errors;
};

TEST_F(Gallery, DrawsTheThemeInLightAndDark) {
    auto light = load(outdir / "gallery-light.png");
    auto dark = load(outdir / "gallery-dark.png");
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(light && dark);
    for (const auto& picture : {*light, *dark}) {
        EXPECT_GT(picture.width, 600);
        EXPECT_GT(picture.height, 300);
        EXPECT_GT(picture.colours, 50u) << "a picture of one flat colour is empty";
    }
    EXPECT_EQ(light->width, dark->width) << "the same things drawn in both";
    EXPECT_GT(light->meanLuminance, dark->meanLuminance + 60) << "the dark palette draws darker";
}

// Every screen in both schemes, drawn alike but for the colours; each window keeps one width whatever
// its screen shows (a long note wraps, it never widens the window).
TEST_F(Gallery, DrawsEveryScreenInLightAndDarkAtItsWindowsWidth) {
    std::map<std::string, std::set<int>> widths; // by window: the part of the name before the first '-'
    int screens = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outdir / "screens")) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = "-light.png";
        // Only the light pictures drive the loop; the dark partner is found by name. The size test
        // comes first, as the subtraction would wrap around for a name shorter than the suffix.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix))
            continue;
        const std::string screen = name.substr(0, name.size() - suffix.size());
        SCOPED_TRACE(screen);
        ++screens;
        auto light = load(entry.path());
        // A screen without its dark picture fails in load(), and the assertion below then ends the
        // test.
        auto dark = load(outdir / "screens" / (screen + "-dark.png"));
        ASSERT_TRUE(light && dark);
        EXPECT_EQ(light->width, dark->width);
        EXPECT_EQ(light->height, dark->height);
        EXPECT_GT(light->colours, 50u) << "a picture of one flat colour is empty";
        EXPECT_GT(light->meanLuminance, dark->meanLuminance + 60) << "the dark palette draws darker";
        // For a screen named "settings-x" the window is "settings". A name without '-' counts
        // whole, since find() gives npos.
        widths[screen.substr(0, screen.find('-'))].insert(light->width);
    }
    // Without a least number, an empty folder would pass the loop unnoticed.
    EXPECT_GE(screens, 20) << "each window in each state that changes it";
    for (const char* window : {"settings", "welcome", "about", "move"}) {
        // Checked before the lookup, because operator[] would add an empty set for a window that
        // was never drawn.
        ASSERT_TRUE(widths.contains(window)) << window;
        EXPECT_EQ(widths[window].size(), 1u) << window << " changes its width with what it shows";
    }
}

} // namespace
