/*
 * Builds a note as a row of icon and text column, with the tone deciding the symbol, its colour
 * and the background. The body is a reader, so the palette comes from the environment the note is
 * placed in, and `noteLook` turns tone and palette into the values drawn.
 */
#include "Pelloro/Theme/InlineNote.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

NoteLook noteLook(NoteTone tone, const Palette& palette) {
    switch (tone) {
    case NoteTone::info:
        return {"info.circle.fill", palette.text, std::nullopt};
    case NoteTone::warning:
        return {"exclamationmark.triangle.fill", palette.warn, palette.warnFill};
    case NoteTone::danger:
        return {"exclamationmark.circle.fill", palette.danger, palette.dangerFill};
    }
    // A value outside the enumerators is shown as `info`.
    return {"info.circle.fill", palette.text, std::nullopt};
}

View InlineNote::body() const {
    return reader([note = *this](const Environment& environment) {
        const auto p = palette(environment);
        const auto look = noteLook(note.tone, p);
        // The icon's bottom sits 2 points below the first line's baseline.
        View icon = symbol({.name = look.symbol,
                            .font = {13, Weight::regular},
                            .color = look.iconColor,
                            .glyphColor = p.onPrimary})
                        .baselineGuide(iconBelowBaseline);
        std::vector<View> column{
            view::text({.string = note.text, .font = {12, Weight::regular}, .color = p.text})};
        // An empty action stays out of the column, leaving the text as its only entry.
        if (!note.action.as<Empty>())
            column.push_back(note.action);
        // First-baseline alignment is what brings the icon's baseline guide into play; the text
        // column takes the remaining width.
        View content =
            hstack({icon, vstack(std::move(column), {.spacing = 8, .alignment = Alignment::leading()})
                              .frame({.maxWidth = infinity, .alignment = Alignment::leading()})},
                   {.spacing = 10, .alignment = Alignment::firstBaseline()})
                .padding({11, 16, 12, 16});
        if (look.fill)
            content = content.background(shape({.fill = look.fill}));
        return content;
    });
}

} // namespace pelloro
