/*
 * Builds small view trees, resolves them against an Environment and checks what the resolved tree
 * holds. Values set on a container reach the views below it during resolve, which also runs
 * readers and styles. The ViewQuery helpers then find texts, buttons and toggles in the result,
 * and the handles they return can be pressed or flipped to run the action given when the tree was
 * built.
 */
#include "Platform/View/View.h"
#include "Platform/View/ViewQuery.h"

#include <gtest/gtest.h>

namespace pelloro::view {
namespace {

// A key for the environment: its type names the entry, Value is what is stored, and defaultValue
// is what a reader gets when no ancestor has set it.
struct Marker {
    using Value = std::string;
    static Value defaultValue() { return "default"; }
};

TEST(View, ReadersSeeTheirAncestorsEnvironment) {
    auto probe = reader([](const Environment& environment) {
        return text(environment.get<Marker>() + (environment.isEnabled ? " enabled" : " disabled"));
    });
    EXPECT_TRUE(showsText(resolve(probe, {}), "default enabled"));
    // The modifier returns a new view and leaves `probe` as it was, so the same probe can stand
    // beside the changed one below and still read the default.
    const View changed = probe.environment([](Environment& environment) { environment.set<Marker>("set"); });
    EXPECT_TRUE(showsText(resolve(changed, {}), "set enabled"));
    // An environment change reaches only its own subtree.
    const View both = vstack({changed, probe});
    EXPECT_EQ(texts(resolve(both, {})), (std::vector<std::string>{"set enabled", "default enabled"}));
}

TEST(View, DisablingIsStickyBelowADisabledAncestor) {
    int runs = 0;
    // The inner disabled(false) can't undo the outer disabled(true): a button is enabled only if
    // no ancestor disables it.
    const View screen = vstack({button(text("Inner"), [&] { ++runs; }).disabled(false)}).disabled(true);
    const View resolved = resolve(screen, {});
    auto inner = findButton(resolved, "Inner");
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->enabled());
    // A press on a disabled button reports false and leaves the action unrun.
    EXPECT_FALSE(inner->press());
    EXPECT_EQ(runs, 0);
}

TEST(View, ColoursResolveToTheSchemeInEffect) {
    // The first colour is for the light scheme, the second for the dark. Under the dark root "a"
    // becomes 000000, while "b" sets light for itself and becomes FFFFFF. Both come out as fixed
    // colours.
    const Color adaptive = Color::adaptive(Rgba::rgb(0xFFFFFF), Rgba::rgb(0x000000));
    const View tree = vstack({text({.string = "a", .color = adaptive}),
                              text({.string = "b", .color = adaptive}).colorScheme(ColorScheme::light)});
    Environment dark;
    dark.colorScheme = ColorScheme::dark;
    const View resolved = resolve(tree, dark);
    EXPECT_EQ(findText(resolved, "a")->color, Color::fixed(Rgba::rgb(0x000000)));
    EXPECT_EQ(findText(resolved, "b")->color, Color::fixed(Rgba::rgb(0xFFFFFF)));
}

TEST(View, TextsInheritForegroundFontAndUnderline) {
    const View tree =
        vstack({text("plain"), text({.string = "own", .font = {20, Weight::bold}, .color = Color::white()})})
            .font({12, Weight::medium})
            .foreground(Color::black(0.5))
            .environment([](Environment& environment) {
                environment.underline = Color::black();
                environment.textWraps = false;
            });
    const View resolved = resolve(tree, {});
    const Text* plain = findText(resolved, "plain");
    EXPECT_EQ(plain->font, (Font{12, Weight::medium}));
    EXPECT_EQ(plain->color, Color::black(0.5));
    EXPECT_EQ(plain->underline, Color::black());
    EXPECT_EQ(plain->wraps, false);
    const Text* own = findText(resolved, "own");
    EXPECT_EQ(own->font, (Font{20, Weight::bold}));
    EXPECT_EQ(own->color, Color::white());
}

TEST(View, ButtonsAreFoundByAccessibilityLabelOrByTheirTexts) {
    // The order of presses is recorded to show that each handle runs its own action.
    std::vector<std::string> pressed;
    const View tree = hstack({
        button(hstack({symbol({.name = "arrow.up.right.square"}), text("Open in Browser")}),
               [&] { pressed.push_back("browser"); }),
        button(symbol({.name = "pin"}), [&] { pressed.push_back("pin"); }).accessibilityLabel("Keep open"),
    });
    const View resolved = resolve(tree, {});
    auto all = buttons(resolved);
    // Must stop the test on a wrong count, as the next lines index both elements.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].label(), "Open in Browser");
    // The accessibility label names a button that has only a symbol; in the first button the
    // symbol adds nothing to the text's label.
    EXPECT_EQ(all[1].label(), "Keep open");
    EXPECT_FALSE(findButton(resolved, "Nothing"));
    EXPECT_TRUE(findButton(resolved, "Keep open")->press());
    EXPECT_TRUE(findButton(resolved, "Open in Browser")->press());
    EXPECT_EQ(pressed, (std::vector<std::string>{"pin", "browser"}));
}

TEST(View, StylesDrawBothStatesAndTogglesHideTheirOwnButton) {
    // The style runs once for each state, and resolve keeps both results: `label` with opacity 1
    // and `pressedLook` with 0.5.
    ButtonStyle style = [](const ButtonLook& look) { return look.label.opacity(look.pressed ? 0.5 : 1); };
    const View resolved = resolve(button(
                                      text("Go"), [] {}, style),
                                  {});
    const auto& node = *resolved.as<Button>();
    EXPECT_EQ(std::get<Opacity>(node.label->as<Modified>()->modifier).value, 1);
    EXPECT_EQ(std::get<Opacity>(node.pressedLook->as<Modified>()->modifier).value, 0.5);

    bool value = false;
    // The style draws the toggle as a button whose action is look.flip. That button is left out of
    // buttons(), so the toggle is reached through findToggle by its title.
    ToggleStyle switchStyle = [](const ToggleLook& look) {
        return button(text(look.on ? "on" : "off"), look.flip);
    };
    const View withToggle = resolve(toggle(
                                        "Show in menu bar", false, [&](bool on) { value = on; }, switchStyle),
                                    {});
    EXPECT_TRUE(buttons(withToggle).empty()) << "a toggle's own button is not one of the screen's buttons";
    auto found = findToggle(withToggle, "Show in menu bar");
    ASSERT_TRUE(found);
    EXPECT_TRUE(showsText(withToggle, "off"));
    // The toggle was built with false, so it shows "off" and flipping passes true to the callback.
    EXPECT_TRUE(found->flip());
    EXPECT_TRUE(value);
}

TEST(View, VisitOrderPutsLayersBehindFirstAndOverLast) {
    // The background is attached before the overlay here, but the order of the texts follows the
    // layers from back to front.
    const View tree = text("content").background(text("behind")).overlay(text("over"));
    EXPECT_EQ(texts(resolve(tree, {})), (std::vector<std::string>{"behind", "content", "over"}));
}

} // namespace
} // namespace pelloro::view
