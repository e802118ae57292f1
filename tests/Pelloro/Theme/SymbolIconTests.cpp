// Every symbol the screens draw is an icon that exists once the app has set up its look from the
// bundle, never the theme's "image-missing" in its place.
#include "Pelloro/Panel/PanelStrip.h"
#include "Pelloro/Shell/StatusItemController.h"
#include "Pelloro/Shell/StatusMenu.h"
#include "Pelloro/Theme/InlineNote.h"
#include "Pelloro/Theme/Palette.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/StatusNotifierItem.h"
#include "Platform/Linux/SymbolIconPictures.h"
#include "Platform/Linux/SymbolIcons.h"
#include "Support/BuildFolder.h"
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
    const auto resources = pelloro::buildFolder() / "Pelloro.app/Contents/Resources";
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

// Showing the panel draws the strip's symbols and, with a tray, the tray icon's pixmaps: each is a
// picture the build drew into the bundle at the sizes drawn, on plain and doubled screens, so that
// neither loads an SVG renderer into the app.
TEST(SymbolIcons, TheBundleHoldsThePanelStripsAndTheTraysPicturesDrawnAtTheirSizes) {
    const auto pictures = pelloro::buildFolder() / "Pelloro.app/Contents/Resources/pictures";
    ASSERT_TRUE(std::filesystem::is_directory(pictures));
    for (const bool keepOpen : {false, true})
        for (const auto& button : PanelStripView{.keepOpen = keepOpen}.buttons()) {
            const auto icon = iconNameForSymbol(button.symbol);
            for (const int scale : {1, 2}) {
                const int pixels = iconPixelSize(StripButton::symbolSize(button.symbol)) * scale;
                EXPECT_TRUE(std::filesystem::is_regular_file(pictures / "symbols" / icon /
                                                             (std::to_string(pixels) + ".png")))
                    << button.symbol << " -> " << icon << " at " << pixels << " pixels";
            }
        }
    for (const bool newMail : {false, true})
        for (const int size : StatusNotifierItem::pixmapSizes) {
            const std::string name(StatusItemController::iconName(newMail));
            EXPECT_TRUE(std::filesystem::is_regular_file(pictures / name / (std::to_string(size) + ".png")))
                << name << " at " << size << " pixels";
        }
}

} // namespace
