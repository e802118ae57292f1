#include "Pelloro/Theme/InlineNote.h"
#include "Pelloro/Theme/Keycap.h"
#include "Pelloro/Theme/OnChip.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Theme/RowIcon.h"
#include "Pelloro/Theme/SectionLabel.h"
#include "Pelloro/Theme/SettingsCard.h"
#include "Pelloro/Theme/SettingsRow.h"
#include "Platform/View/ViewQuery.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;

Environment environmentFor(ColorScheme scheme) {
    Environment environment;
    environment.colorScheme = scheme;
    return environment;
}

const Shape* shapeFilledWith(const View& look, const Color& fill) {
    for (auto shape : all<Shape>(look))
        if (shape->fill == fill)
            return shape;
    return nullptr;
}

TEST(NoteTone, Table) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Palette p(scheme == ColorScheme::dark);
        EXPECT_EQ(noteLook(NoteTone::info, p), (NoteLook{"info.circle.fill", p.text, std::nullopt}));
        EXPECT_EQ(noteLook(NoteTone::warning, p),
                  (NoteLook{"exclamationmark.triangle.fill", p.warn, p.warnFill}));
        EXPECT_EQ(noteLook(NoteTone::danger, p),
                  (NoteLook{"exclamationmark.circle.fill", p.danger, p.dangerFill}));
    }
}

TEST(InlineNote, EachToneInEachScheme) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark})
        for (auto tone : {NoteTone::info, NoteTone::warning, NoteTone::danger}) {
            const Palette p(scheme == ColorScheme::dark);
            const auto look = noteLook(tone, p);
            const View note = resolve(InlineNote{tone, "Couldn’t turn this on.", {}}, environmentFor(scheme));
            auto symbols = all<Symbol>(note);
            ASSERT_EQ(symbols.size(), 1u);
            EXPECT_EQ(symbols[0]->name, look.symbol);
            EXPECT_EQ(symbols[0]->color, look.iconColor);
            EXPECT_EQ(symbols[0]->glyphColor, p.onPrimary);
            EXPECT_EQ(symbols[0]->font, (Font{13, Weight::regular}));

            auto line = findText(note, "Couldn’t turn this on.");
            ASSERT_TRUE(line);
            EXPECT_EQ(line->font, (Font{12, Weight::regular}));
            EXPECT_EQ(line->color, p.text);
            EXPECT_EQ(line->wraps, true);

            // Info has no background of its own: the card shows through.
            EXPECT_TRUE(all<Shape>(note).empty() == !look.fill);
            if (look.fill) {
                EXPECT_TRUE(shapeFilledWith(note, *look.fill));
            }
        }
    // A warning in dark mode lies on the accent at 0.09.
    const View warning = resolve(InlineNote{NoteTone::warning, "x", {}}, environmentFor(ColorScheme::dark));
    EXPECT_TRUE(shapeFilledWith(warning, Color::fixed(Rgba::rgb(0xF0A35E, 0.09))));
}

TEST(InlineNote, TheIconStandsOnTheFirstLinesBaseline) {
    const View note = resolve(InlineNote{NoteTone::info, "Two\nlines", {}}, {});
    auto stacks = all<Stack>(note);
    ASSERT_FALSE(stacks.empty());
    EXPECT_EQ(stacks[0]->axis, StackAxis::horizontal);
    EXPECT_EQ(stacks[0]->alignment.vertical, VAlign::firstBaseline);
    EXPECT_EQ(stacks[0]->spacing, 10);
    // The icon's bottom reaches 2 below the baseline.
    auto guides = allModifiers<BaselineGuide>(note);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0]->aboveBottom, 2);
    EXPECT_EQ(all<Symbol>(stacks[0]->children[0]).size(), 1u);
}

TEST(InlineNote, ShowsItsActionUnderTheText) {
    bool opened = false;
    const View note = resolve(InlineNote{NoteTone::warning, "macOS is waiting for your approval.",
                                         button(text("Open Login Items"), [&] { opened = true; })},
                              {});
    EXPECT_EQ(texts(note),
              (std::vector<std::string>{"macOS is waiting for your approval.", "Open Login Items"}));
    EXPECT_TRUE(findButton(note, "Open Login Items")->press());
    EXPECT_TRUE(opened);
}

TEST(SettingsRow, TextsAndLayout) {
    const Palette p(false);
    const View row = resolve(SettingsRow{.title = "Open at login",
                                         .subtitle = text("Pelloro starts when you log in."),
                                         .leading = RowIcon{"folder"},
                                         .trailing = text("trailing")},
                             environmentFor(ColorScheme::light));
    EXPECT_EQ(texts(row),
              (std::vector<std::string>{"Open at login", "Pelloro starts when you log in.", "trailing"}));
    EXPECT_EQ(findText(row, "Open at login")->font, (Font{13, Weight::medium}));
    EXPECT_EQ(findText(row, "Open at login")->color, p.text);
    EXPECT_EQ(findText(row, "Pelloro starts when you log in.")->font, (Font{12, Weight::regular}));
    EXPECT_EQ(findText(row, "Pelloro starts when you log in.")->color, p.secondaryText);
    EXPECT_EQ(findText(row, "Pelloro starts when you log in.")->wraps, true);
    EXPECT_EQ(all<Symbol>(row)[0]->name, "folder");
}

TEST(SettingsRow, WithoutTextsKeepsItsEdgesAndHeight) {
    const View row = resolve(SettingsRow{.leading = text("lead"), .trailing = text("trail")}, {});
    auto stacks = all<Stack>(row);
    ASSERT_GE(stacks.size(), 2u);
    EXPECT_EQ(stacks[0]->axis, StackAxis::horizontal);
    EXPECT_EQ(stacks[0]->spacing, 14);
    ASSERT_EQ(stacks[0]->children.size(), 3u);
    // The empty column still takes the width between the two.
    auto column = stacks[0]->children[1].as<Modified>();
    ASSERT_TRUE(column);
    auto frame = std::get_if<Frame>(&column->modifier);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->maxWidth, infinity);
    auto frames = allModifiers<Frame>(row);
    EXPECT_EQ(frames.front()->minHeight, 56);
    EXPECT_EQ(allModifiers<Padding>(row).front()->insets, Insets::symmetric(16, 12));
}

TEST(SettingsCard, CardDividerAndSectionLabelColours) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Palette p(scheme == ColorScheme::dark);
        const View card =
            resolve(SettingsCard{{text("a"), CardDivider{}, text("b")}}, environmentFor(scheme));
        EXPECT_TRUE(shapeFilledWith(card, p.card));
        EXPECT_TRUE(shapeFilledWith(card, p.cardHairline));
        auto clips = allModifiers<Clip>(card);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0]->cornerRadius, 12);
        bool border = false;
        for (auto shape : all<Shape>(card))
            border |= shape->stroke == p.hairline && shape->strokeWidth == 1 && shape->cornerRadius == 12;
        EXPECT_TRUE(border);

        const View label = resolve(SectionLabel{"Startup"}, environmentFor(scheme));
        EXPECT_EQ(findText(label, "Startup")->color, p.secondaryTextOnBackground);
        EXPECT_EQ(findText(label, "Startup")->font, (Font{12, Weight::semibold}));
        EXPECT_EQ(allModifiers<Padding>(label).front()->insets, (Insets{14, 4, 7, 4}));
    }
}

TEST(OnChip, RowIconAndKeycapLooks) {
    const Palette p(true);
    const View chip = resolve(OnChip{"On"}, environmentFor(ColorScheme::dark));
    EXPECT_EQ(findText(chip, "On")->color, p.ok);
    EXPECT_EQ(all<Symbol>(chip)[0]->name, "checkmark");
    EXPECT_EQ(all<Symbol>(chip)[0]->color, p.ok);
    EXPECT_EQ(all<Symbol>(chip)[0]->font, (Font{10, Weight::bold}));
    EXPECT_EQ(allModifiers<Frame>(chip).front()->height, 22);
    EXPECT_EQ(shapeFilledWith(chip, p.okFill)->kind, ShapeKind::capsule);

    const View icon = resolve(RowIcon{"folder"}, environmentFor(ColorScheme::dark));
    EXPECT_EQ(allModifiers<Frame>(icon).front()->width, 30);
    EXPECT_EQ(shapeFilledWith(icon, p.iconFill)->cornerRadius, 8);

    const View key = resolve(Keycap{"⌘"}, environmentFor(ColorScheme::dark));
    EXPECT_EQ(findText(key, "⌘")->font, (Font{12, Weight::semibold}));
    EXPECT_EQ(findText(key, "⌘")->wraps, false);
    auto frame = allModifiers<Frame>(key).front();
    EXPECT_EQ(frame->minWidth, 20);
    EXPECT_EQ(frame->minHeight, 20);
    EXPECT_EQ(shapeFilledWith(key, p.key)->shadow, (Shadow{Color::black(0.06), 0, 0, 1}));
}

} // namespace
} // namespace pelloro
