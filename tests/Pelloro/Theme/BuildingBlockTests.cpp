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

            auto line = findText(note, "Couldn’t turn this on.");
            ASSERT_TRUE(line);
            EXPECT_EQ(line->font.weight, Weight::regular);
            EXPECT_GE(symbols[0]->font.size, line->font.size) << "the icon is not smaller than the text";
            EXPECT_EQ(line->color, p.text);
            EXPECT_EQ(line->wraps, true);

            // Info has no background of its own: the card shows through.
            EXPECT_TRUE(all<Shape>(note).empty() == !look.fill);
            if (look.fill) {
                EXPECT_TRUE(shapeFilledWith(note, *look.fill));
            }
        }
}

TEST(InlineNote, TheIconStandsOnTheFirstLinesBaseline) {
    const View note = resolve(InlineNote{NoteTone::info, "Two\nlines", {}}, {});
    auto stacks = all<Stack>(note);
    ASSERT_FALSE(stacks.empty());
    EXPECT_EQ(stacks[0]->axis, StackAxis::horizontal);
    EXPECT_EQ(stacks[0]->alignment.vertical, VAlign::firstBaseline);
    EXPECT_GT(stacks[0]->spacing, 0);
    // The icon's bottom reaches a little below the baseline, as a glyph's would.
    auto guides = allModifiers<BaselineGuide>(note);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0]->aboveBottom, InlineNote::iconBelowBaseline);
    EXPECT_GT(guides[0]->aboveBottom, 0);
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
    // The title leads: larger and heavier than the subtitle, in the primary text colour.
    const auto title = findText(row, "Open at login")->font;
    const auto subtitle = findText(row, "Pelloro starts when you log in.")->font;
    EXPECT_GT(title.size, subtitle.size);
    EXPECT_GT(static_cast<int>(title.weight), static_cast<int>(subtitle.weight));
    EXPECT_EQ(findText(row, "Open at login")->color, p.text);
    EXPECT_EQ(findText(row, "Pelloro starts when you log in.")->color, p.secondaryText);
    EXPECT_EQ(findText(row, "Pelloro starts when you log in.")->wraps, true);
    EXPECT_EQ(all<Symbol>(row)[0]->name, "folder");
}

TEST(SettingsRow, WithoutTextsKeepsItsEdgesAndHeight) {
    const View row = resolve(SettingsRow{.leading = text("lead"), .trailing = text("trail")}, {});
    const View full = resolve(SettingsRow{.title = "Title",
                                          .subtitle = text("Subtitle"),
                                          .leading = text("lead"),
                                          .trailing = text("trail")},
                              {});
    auto stacks = all<Stack>(row);
    ASSERT_GE(stacks.size(), 2u);
    EXPECT_EQ(stacks[0]->axis, StackAxis::horizontal);
    EXPECT_EQ(stacks[0]->spacing, all<Stack>(full)[0]->spacing);
    ASSERT_EQ(stacks[0]->children.size(), 3u);
    // The empty column still takes the width between the two.
    auto column = stacks[0]->children[1].as<Modified>();
    ASSERT_TRUE(column);
    auto frame = std::get_if<Frame>(&column->modifier);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->maxWidth, infinity);
    // As tall and as padded as a row with texts.
    EXPECT_EQ(allModifiers<Frame>(row).front()->minHeight, SettingsRow::minHeight);
    EXPECT_EQ(allModifiers<Frame>(full).front()->minHeight, SettingsRow::minHeight);
    EXPECT_EQ(allModifiers<Padding>(row).front()->insets, allModifiers<Padding>(full).front()->insets);
}

TEST(SettingsCard, CardDividerAndSectionLabelColours) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Palette p(scheme == ColorScheme::dark);
        const View card =
            resolve(SettingsCard{{text("a"), CardDivider{}, text("b")}}, environmentFor(scheme));
        EXPECT_TRUE(shapeFilledWith(card, p.card));
        EXPECT_TRUE(shapeFilledWith(card, p.cardHairline));
        // The hairline border follows the clipped corners.
        auto clips = allModifiers<Clip>(card);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0]->cornerRadius, SettingsCard::cornerRadius);
        bool border = false;
        for (auto shape : all<Shape>(card))
            border |= shape->stroke == p.hairline && shape->strokeWidth == 1 &&
                      shape->cornerRadius == SettingsCard::cornerRadius;
        EXPECT_TRUE(border);

        const View label = resolve(SectionLabel{"Startup"}, environmentFor(scheme));
        EXPECT_EQ(findText(label, "Startup")->color, p.secondaryTextOnBackground);
        EXPECT_EQ(findText(label, "Startup")->font.weight, Weight::semibold);
        // Closer to the card it names, below, than to what comes before it.
        const auto insets = allModifiers<Padding>(label).front()->insets;
        EXPECT_GT(insets.top, insets.bottom);
    }
}

TEST(OnChip, RowIconAndKeycapLooks) {
    const Palette p(true);
    const View chip = resolve(OnChip{"On"}, environmentFor(ColorScheme::dark));
    EXPECT_EQ(findText(chip, "On")->color, p.ok);
    EXPECT_EQ(all<Symbol>(chip)[0]->name, "checkmark");
    EXPECT_EQ(all<Symbol>(chip)[0]->color, p.ok);
    EXPECT_LE(all<Symbol>(chip)[0]->font.size, findText(chip, "On")->font.size);
    EXPECT_EQ(allModifiers<Frame>(chip).front()->height, OnChip::height);
    EXPECT_EQ(shapeFilledWith(chip, p.okFill)->kind, ShapeKind::capsule);

    // A rounded square, not a circle.
    const View icon = resolve(RowIcon{"folder"}, environmentFor(ColorScheme::dark));
    const auto iconFrame = allModifiers<Frame>(icon).front();
    EXPECT_EQ(iconFrame->width, RowIcon::size);
    EXPECT_EQ(iconFrame->height, RowIcon::size);
    EXPECT_LT(2 * shapeFilledWith(icon, p.iconFill)->cornerRadius, RowIcon::size);

    // At least square, one line, lifted by a faint shadow below it.
    const View key = resolve(Keycap{"⌘"}, environmentFor(ColorScheme::dark));
    EXPECT_EQ(findText(key, "⌘")->color, p.text);
    EXPECT_EQ(findText(key, "⌘")->wraps, false);
    auto frame = allModifiers<Frame>(key).front();
    EXPECT_EQ(frame->minWidth, Keycap::minSize);
    EXPECT_EQ(frame->minHeight, Keycap::minSize);
    const auto shadow = shapeFilledWith(key, p.key)->shadow;
    ASSERT_TRUE(shadow);
    EXPECT_GT(shadow->y, 0);
    EXPECT_LT(shadow->color.light.alpha, 0.5);
}

} // namespace
} // namespace pelloro
