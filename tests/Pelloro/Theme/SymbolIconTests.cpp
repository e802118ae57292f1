// Every symbol the screens draw is an icon that exists once the app has set up its look from the
// bundle, never the theme's "image-missing" in its place.
#include "Pelloro/Shell/StatusMenu.h"
#include "Pelloro/Theme/InlineNote.h"
#include "Pelloro/Theme/Palette.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/SymbolIcons.h"
#include "Support/GtkTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace pelloro;

namespace {

TEST(SymbolIcons, EverySymbolTheScreensUseResolvesToAnIconThatExists) {
    if (!pelloro::testing::gtkAvailable())
        GTEST_SKIP() << "no display for GTK";
    // As the app does: the look is set up from the bundle's resources.
    const auto resources = std::filesystem::path(PELLORO_BINARY_DIR) / "Pelloro.app/Contents/Resources";
    ASSERT_TRUE(std::filesystem::exists(resources / "icons"));
    GtkAppearance appearance(resources);

    std::set<std::string> symbols;
    for (const auto symbol : knownSymbols())
        symbols.emplace(symbol);
    const Palette palette(false);
    for (const auto tone : {NoteTone::info, NoteTone::warning, NoteTone::danger})
        symbols.insert(noteLook(tone, palette).symbol);
    // The offline note of the tray menu, the "On" chip, the outside-link arrow and the pin.
    for (const std::string_view symbol :
         {StatusMenu::offlineSymbol, std::string_view("checkmark"), std::string_view("arrow.up.right.square"),
          std::string_view("pin"), std::string_view("pin.fill")})
        symbols.emplace(symbol);

    GtkIconTheme* theme = gtk_icon_theme_get_default();
    for (const auto& symbol : symbols) {
        const auto icon = iconNameForSymbol(symbol);
        EXPECT_NE(icon, "image-missing") << symbol;
        GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, icon.c_str(), 16, GtkIconLookupFlags{});
        EXPECT_NE(info, nullptr) << symbol << " -> " << icon;
        if (!info)
            continue;
        const char* file = gtk_icon_info_get_filename(info);
        EXPECT_TRUE(file && std::filesystem::exists(file)) << symbol << " -> " << icon;
        g_object_unref(info);
    }
}

} // namespace
