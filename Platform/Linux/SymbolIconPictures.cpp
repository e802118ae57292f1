/*
 * Finds, caches and paints the prerendered masks of one icon folder. A name leads to a cached
 * entry listing the sizes on disk, the target's pixel density picks one of them, and its body and
 * glyph are loaded on first use and painted through as cairo masks. Folder path and cache are
 * function-level statics shared without a lock, so calls belong on one thread. Setting the folder
 * empties the cache, which is not otherwise refreshed from disk.
 */
#include "Platform/Linux/SymbolIconPictures.h"

#include "Platform/Linux/CairoPainter.h"
#include "Platform/Linux/Ownership.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

namespace pelloro {

namespace {

using Surface = std::shared_ptr<cairo_surface_t>;

struct Masks {
    Surface body;
    Surface glyph; // none: a one-colour icon
};

struct Icon {
    std::vector<int> sizes; // ascending, in device pixels
    std::map<int, Masks> loaded;
};

std::filesystem::path& folderPath() {
    static std::filesystem::path folder;
    return folder;
}

// Drawing happens on GTK's thread only.
std::map<std::string, Icon, std::less<>>& icons() {
    static std::map<std::string, Icon, std::less<>> icons;
    return icons;
}

// The name becomes a path component, so separators and a leading dot are refused: "a/b" and ".."
// name no icon.
bool plainName(const std::string& name) {
    return !name.empty() && name.front() != '.' && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.';
    });
}

std::optional<int> sizeOf(const std::filesystem::path& file) {
    if (file.extension() != ".png")
        return std::nullopt;
    const std::string stem = file.stem().string();
    int size = 0;
    // The whole stem must be a number, which leaves glyph files out of the list: for
    // 16.success.png parsing stops at the dot, while 16.png gives 16.
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), size);
    if (error != std::errc() || end != stem.data() + stem.size() || size <= 0)
        return std::nullopt;
    return size;
}

Icon* iconNamed(const std::string& name) {
    if (folderPath().empty() || !plainName(name))
        return nullptr;
    // An unknown name gets an entry with no sizes, so later calls for it answer from the cache
    // without searching the folder again. The pointer returned holds until setFolder clears the
    // map.
    auto [found, fresh] = icons().try_emplace(name);
    Icon& icon = found->second;
    if (fresh) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folderPath() / name, error))
            if (const auto size = sizeOf(entry.path()))
                icon.sizes.push_back(*size);
        std::sort(icon.sizes.begin(), icon.sizes.end());
    }
    return icon.sizes.empty() ? nullptr : &icon;
}

Surface load(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return nullptr;
    Surface surface(cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return surface;
}

// The masks drawn at `pixels`, else at the nearest size above it (scaled down they stay sharp), else
// at the largest.
std::pair<int, const Masks*> masksFor(Icon& icon, const std::string& name, int pixels) {
    const auto above = std::lower_bound(icon.sizes.begin(), icon.sizes.end(), pixels);
    const int size = above != icon.sizes.end() ? *above : icon.sizes.back();
    // A failed load is cached too, as an empty body, and makes the result null from then on. With
    // sizes 16, 24 and 32, asking for 20 takes 24 and asking for 40 takes 32.
    auto [found, fresh] = icon.loaded.try_emplace(size);
    if (fresh) {
        const auto base = folderPath() / name / std::to_string(size);
        found->second = {load(base.string() + ".png"), load(base.string() + ".success.png")};
    }
    return {size, found->second.body ? &found->second : nullptr};
}

void mask(cairo_t* cr, cairo_surface_t* surface, double scale) {
    const auto pattern = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>(
        cairo_pattern_create_for_surface(surface), cairo_pattern_destroy);
    cairo_matrix_t matrix;
    // A pattern matrix maps user space to the picture, not the other way round: with scale 2, a
    // 16-unit square covers 32 mask pixels.
    cairo_matrix_init_scale(&matrix, scale, scale);
    cairo_pattern_set_matrix(pattern.get(), &matrix);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
    // Scaled, the mask's edge pixels would otherwise fade into the nothing around it.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_mask(cr, pattern.get());
}

} // namespace

void SymbolIconPictures::setFolder(std::filesystem::path folder) {
    folderPath() = std::move(folder);
    icons().clear();
}

const std::filesystem::path& SymbolIconPictures::folder() {
    return folderPath();
}

bool SymbolIconPictures::has(const std::string& iconName) {
    return iconNamed(iconName) != nullptr;
}

bool SymbolIconPictures::draw(cairo_t* cr, const std::string& iconName, double size, view::Rgba color,
                              std::optional<view::Rgba> glyphColor) {
    Icon* icon = iconNamed(iconName);
    if (!icon || size <= 0)
        return false;
    // The square's size in the target's pixels: the device scale (2 on a doubled screen) lies past the
    // user-to-device transform.
    double width = size, height = 0;
    // Size 16 under an unscaled transform on a target with device scale 2 gives 32 pixels. The
    // length of the transformed vector is used, so rotation doesn't change the choice.
    cairo_user_to_device_distance(cr, &width, &height);
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &scaleX, &scaleY);
    const int pixels = std::max(1, static_cast<int>(std::lround(std::hypot(width, height) * scaleX)));
    const auto [drawnAt, masks] = masksFor(*icon, iconName, pixels);
    if (!masks)
        return false;
    const double scale = drawnAt / size;
    cairo_save(cr);
    if (masks->glyph && !glyphColor) {
        // The glyph is cut out inside a group, since erasing straight on the target would also
        // remove what was drawn there before.
        cairo_push_group(cr);
        setColor(cr, color);
        mask(cr, masks->body.get(), scale);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        mask(cr, masks->glyph.get(), scale);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
    } else {
        setColor(cr, color);
        mask(cr, masks->body.get(), scale);
        if (masks->glyph) {
            setColor(cr, *glyphColor);
            mask(cr, masks->glyph.get(), scale);
        }
    }
    cairo_restore(cr);
    return true;
}

} // namespace pelloro
