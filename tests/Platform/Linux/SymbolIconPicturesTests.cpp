// The app's own symbolic icons drawn from the masks rendered when the app was built: in the symbol's
// colours, from the mask of the target's pixel density, and as the icon theme would have drawn them.
#include "Platform/Linux/SymbolIconPictures.h"
#include "Support/BuildFolder.h"
#include "Support/GtkTestSupport.h"

#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pelloro {
namespace {

namespace fs = std::filesystem;
using view::Rgba;
using Surface = Owned<cairo_surface_t, cairo_surface_destroy>;

// The premultiplied bytes of one ARGB32 pixel: blue, green, red, alpha.
struct Pixel {
    int blue = 0, green = 0, red = 0, alpha = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "rgba(" << p.red << "," << p.green << "," << p.blue << "," << p.alpha << ")";
}

Pixel pixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const unsigned char* p = row + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// `icon` drawn at `size` points into a transparent square on a target of `scale` pixels a point.
Surface drawn(const std::string& icon, double size, int scale, Rgba color, std::optional<Rgba> glyph,
              bool* found = nullptr) {
    const int pixels = static_cast<int>(size) * scale;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    cairo_t* cr = cairo_create(surface.get());
    const bool drew = SymbolIconPictures::draw(cr, icon, size, color, glyph);
    cairo_destroy(cr);
    if (found)
        *found = drew;
    return surface;
}

const Rgba red{1, 0, 0, 1};
const Rgba white{1, 1, 1, 1};
const Pixel redPixel{0, 0, 255, 255};
const Pixel whitePixel{255, 255, 255, 255};
const Pixel clear{0, 0, 0, 0};

// A folder with one made-up two-colour icon at 16 and 32 pixels: the body fills the square but for
// its top-left pixel, which tells which mask was drawn; the glyph is the square's middle half.
class SymbolIconPicturesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelloro-symbols-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "test-symbolic");
        for (int size : {16, 32}) {
            writeMask(root_ / "test-symbolic" / (std::to_string(size) + ".png"), size, [size](cairo_t* cr) {
                cairo_rectangle(cr, 0, 0, size, size);
                cairo_rectangle(cr, 1, 0, -1, 1); // the top-left pixel, wound the other way: a hole
                cairo_fill(cr);
            });
            writeMask(root_ / "test-symbolic" / (std::to_string(size) + ".success.png"), size,
                      [size](cairo_t* cr) {
                          cairo_rectangle(cr, size / 4.0, size / 4.0, size / 2.0, size / 2.0);
                          cairo_fill(cr);
                      });
        }
        SymbolIconPictures::setFolder(root_);
    }
    void TearDown() override {
        SymbolIconPictures::setFolder({});
        fs::remove_all(root_);
    }
    template <class F> static void writeMask(const fs::path& file, int size, F paint) {
        Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
        cairo_t* cr = cairo_create(surface.get());
        paint(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(surface.get(), file.c_str()), CAIRO_STATUS_SUCCESS);
    }
    fs::path root_;
};

TEST_F(SymbolIconPicturesFolder, DrawsTheBodyAndTheGlyphInTheirColoursFromTheMaskOfTheTargetsDensity) {
    struct Case {
        double size;
        int scale;
        bool exactMask; // a mask of the target's own pixel size, drawn pixel for pixel
    };
    for (const Case c : {Case{16, 1, true}, Case{16, 2, true}, Case{12, 1, false}, Case{20, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.size) + " points at scale " + std::to_string(c.scale));
        const auto surface = drawn("test-symbolic", c.size, c.scale, red, white);
        const int pixels = static_cast<int>(c.size) * c.scale;
        EXPECT_EQ(pixelAt(surface.get(), pixels - 1, pixels - 1), redPixel);
        EXPECT_EQ(pixelAt(surface.get(), pixels / 2, pixels / 2), whitePixel);
        if (c.exactMask) {
            // Drawn 1:1, the hole is one device pixel: a scaled-up mask would blur it into its neighbours.
            EXPECT_EQ(pixelAt(surface.get(), 0, 0), clear);
            EXPECT_EQ(pixelAt(surface.get(), 1, 1), redPixel);
        }
    }
}

TEST_F(SymbolIconPicturesFolder, WithoutAGlyphColourTheGlyphIsCutOutOfTheBody) {
    const auto surface = drawn("test-symbolic", 16, 1, red, std::nullopt);
    EXPECT_EQ(pixelAt(surface.get(), 8, 8), clear);
    EXPECT_EQ(pixelAt(surface.get(), 15, 15), redPixel);
}

TEST_F(SymbolIconPicturesFolder, NamesWithoutMasksAreLeftToTheTheme) {
    for (const std::string name : {"missing-symbolic", "", "../test-symbolic", ".", "test-symbolic/16.png"}) {
        EXPECT_FALSE(SymbolIconPictures::has(name)) << name;
        bool found = true;
        const auto surface = drawn(name, 16, 1, red, white, &found);
        EXPECT_FALSE(found) << name;
        EXPECT_EQ(pixelAt(surface.get(), 8, 8), clear) << name;
    }
    EXPECT_TRUE(SymbolIconPictures::has("test-symbolic"));
    SymbolIconPictures::setFolder({});
    EXPECT_FALSE(SymbolIconPictures::has("test-symbolic"));
}

// The masks the build renders, against the icon theme drawing the same SVG in the same colours.
TEST(SymbolIconPictures, TheBuildsMasksDrawAsTheIconThemeDrawsTheSvg) {
    if (!pelloro::testing::gtkAvailable())
        GTEST_SKIP() << "no display for GTK";
    const fs::path pictures = pelloro::buildFolder() / "pictures/symbols";
    const fs::path svgs = fs::path(PELLORO_SOURCE_DIR) / "Resources/icons";
    ASSERT_TRUE(fs::is_directory(pictures)) << "build the PelloroPictures target";
    SymbolIconPictures::setFolder(pictures);
    const auto theme = Ref<GtkIconTheme>::adopt(gtk_icon_theme_new());
    gtk_icon_theme_set_search_path(theme.get(), nullptr, 0);
    gtk_icon_theme_append_search_path(theme.get(), svgs.c_str());
    const GdkRGBA fg{1, 0, 0, 1}, success{1, 1, 1, 1}, other{0, 0, 1, 1};

    int icons = 0;
    for (const auto& entry : fs::directory_iterator(svgs)) {
        const std::string name = entry.path().stem().string();
        if (!name.ends_with("-symbolic"))
            continue;
        ++icons;
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(name + " at scale " + std::to_string(scale));
            const int size = 14, pixels = size * scale;
            ASSERT_TRUE(SymbolIconPictures::has(name));
            const auto ours = drawn(name, size, scale, red, white);
            const auto info = Ref<GtkIconInfo>::adopt(
                gtk_icon_theme_lookup_icon(theme.get(), name.c_str(), pixels, GTK_ICON_LOOKUP_FORCE_SIZE));
            ASSERT_TRUE(info);
            const auto theirs = Ref<GdkPixbuf>::adopt(
                gtk_icon_info_load_symbolic(info.get(), &fg, &success, &other, &other, nullptr, nullptr));
            ASSERT_TRUE(theirs);
            ASSERT_EQ(gdk_pixbuf_get_width(theirs.get()), pixels);
            ASSERT_EQ(gdk_pixbuf_get_n_channels(theirs.get()), 4);
            int worst = 0;
            for (int y = 0; y < pixels; ++y)
                for (int x = 0; x < pixels; ++x) {
                    const guint8* p = gdk_pixbuf_read_pixels(theirs.get()) +
                                      y * gdk_pixbuf_get_rowstride(theirs.get()) + x * 4;
                    const Pixel expected{p[2] * p[3] / 255, p[1] * p[3] / 255, p[0] * p[3] / 255, p[3]};
                    const Pixel got = pixelAt(ours.get(), x, y);
                    for (const auto& [a, b] : {std::pair{got.red, expected.red},
                                               {got.green, expected.green},
                                               {got.blue, expected.blue},
                                               {got.alpha, expected.alpha}})
                        worst = std::max(worst, std::abs(a - b));
                }
            EXPECT_LE(worst, 3) << "the largest difference in any channel of any pixel";
        }
    }
    EXPECT_GE(icons, 9);
    SymbolIconPictures::setFolder({});
}

} // namespace
} // namespace pelloro
