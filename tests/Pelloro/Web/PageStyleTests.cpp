// The injected page style: the inset table, the script's form, and how the controller installs it.
#include "Pelloro/Web/PageStyle.h"
#include "WebFixture.h"

#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

// The inset is the band divided by the zoom: 28 / 1.2 = 23.333 gives "23.33", and 45 / 1.1 =
// 40.909 gives "40.91". The text keeps at least one decimal, so a whole number is written "28.0"
// and zero "0.0".
TEST(PageStyle, InsetIsTheBandInCssPixelsRoundedToTwoDecimals) {
    struct Case {
        double band, zoom;
        const char* text;
    };
    for (const auto& [band, zoom, text] : {
             Case{28, 1.0, "28.0"},
             Case{28, 1.2, "23.33"},
             Case{32, 0.6, "53.33"},
             Case{32, 2.0, "16.0"},
             Case{0, 1.0, "0.0"},
             Case{0, 1.2000000000000002, "0.0"},
             Case{70, 1.5, "46.67"},
             // Halves go away from zero.
             Case{0.125, 1.0, "0.13"},
             Case{45, 1.1, "40.91"},
         })
        EXPECT_EQ(PageStyle::number(PageStyle::inset(band, zoom)), text) << band << " at " << zoom;
}

TEST(PageStyle, TheSheetTravelsAsOneStringLiteral) {
    // No sheet gives an empty literal, not an empty text, so the script built around it still
    // parses.
    EXPECT_EQ(PageStyle::literal(std::nullopt), "\"\"");
    // Quotes, backslashes and line breaks are escaped, while the closing script tag stays as it
    // is. The expected text is a raw string, so its \n is a backslash and an n.
    EXPECT_EQ(PageStyle::literal(std::string("a { content: \"\\\"\" }\n</script>")),
              R"("a { content: \"\\\"\" }\n</script>")");
    // Bytes that are not UTF-8 are replaced, not refused.
    EXPECT_EQ(PageStyle::literal(std::string("a\xff")), "\"a\xef\xbf\xbd\"");
}

TEST(PageStyle, TheScriptAdoptsTheSheetOnceAndSetsTheInset) {
    // The first argument is already a quoted literal, as PageStyle::literal makes it, and goes
    // into the script unchanged. A bare sheet passed here would end up as script code.
    const auto script = PageStyle::script("\"b{}\"", 23.33);
    EXPECT_TRUE(script.starts_with("(() => {\n  const key = Symbol.for('pelloro-mac-style');\n"));
    EXPECT_NE(script.find("sheet.replaceSync(\"b{}\");\n"), std::string::npos);
    EXPECT_NE(script.find("html.style.setProperty('--app-top-inset', '23.33px');"), std::string::npos);
    EXPECT_NE(script.find("html.setAttribute('data-mac-app', '');"), std::string::npos);
    EXPECT_TRUE(script.ends_with("})();"));
}

class Style : public WebFixture {};

TEST_F(Style, NothingIsInstalledUntilTheInsetIsSet) {
    make();
    EXPECT_TRUE(view().styleScripts.empty());
    web->setTopInset(28);
    ASSERT_EQ(view().styleScripts.size(), 1u);
    EXPECT_NE(view().styleScripts[0].find("'28.0px'"), std::string::npos);
    EXPECT_NE(view().styleScripts[0].find("\"body { color: red; }\""), std::string::npos);
    // No page shown: installed for the next page, nothing run.
    EXPECT_EQ(view().styleRuns, 0);
}

// The same band is worked out again for each zoom: 28 / 1.2 = 23.33, then 28 / 2.0 = 14.0.
TEST_F(Style, ZoomAndBandChangesReplaceTheScriptAndRunItInThePageShown) {
    settings.zoom = 1.2;
    loadInbox();
    web->setTopInset(28);
    EXPECT_NE(view().styleScripts.back().find("'23.33px'"), std::string::npos);
    web->setZoom(2.0);
    web->applyTopInset();
    EXPECT_NE(view().styleScripts.back().find("'14.0px'"), std::string::npos);
    web->setTopInset(0);
    EXPECT_NE(view().styleScripts.back().find("'0.0px'"), std::string::npos);
    // Three runs in all: one for each setTopInset, and one for setZoom and applyTopInset together.
    EXPECT_EQ(view().styleRuns, 3);
}

// Three calls need the sheet, yet one report is made. The script then carries an empty literal and
// goes on to set the inset, so the page still keeps clear of the band.
TEST_F(Style, AMissingSheetIsReportedOnceAndTheInsetStillApplies) {
    settings.pageStyle.reset();
    make();
    web->setTopInset(32);
    web->applyTopInset();
    web->setTopInset(0);
    EXPECT_EQ(reported.names(), std::vector<std::string>{"page style missing"});
    EXPECT_EQ(reported.events()[0].level, ReportEvent::Level::error);
    EXPECT_NE(view().styleScripts.back().find("sheet.replaceSync(\"\");"), std::string::npos);
    EXPECT_NE(view().styleScripts.back().find("'0.0px'"), std::string::npos);
}

// The stored zoom reaches the view when the controller is made, with no page loaded and no inset
// set.
TEST_F(Style, TheStoredZoomIsAppliedToTheView) {
    settings.zoom = 1.5;
    make();
    EXPECT_EQ(view().zoomFactor, 1.5);
    EXPECT_EQ(web->zoom(), 1.5);
}

} // namespace
} // namespace pelloro::testing
