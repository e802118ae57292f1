/*
 * Lays a row out as leading view, text column and trailing view, with its colours taken from the
 * palette when the reader runs.
 */
#include "Pelloro/Theme/SettingsRow.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View SettingsRow::body() const {
    return reader([row = *this](const Environment& environment) {
        const auto p = palette(environment);
        // A missing text adds no element, so the 2-point spacing appears only between a title and
        // a subtitle.
        std::vector<View> column;
        if (row.title)
            column.push_back(text({.string = *row.title, .font = {13, Weight::medium}, .color = p.text}));
        if (row.subtitle)
            column.push_back(row.subtitle->font({12, Weight::regular}).foreground(p.secondaryText));
        // The minimum height wraps the padding, so of the 56 points 24 are padding and content
        // taller than 32 makes the row grow.
        return hstack({row.leading,
                       vstack(std::move(column), {.spacing = 2, .alignment = Alignment::leading()})
                           .frame({.maxWidth = infinity, .alignment = Alignment::leading()}),
                       row.trailing},
                      {.spacing = 14})
            .padding(Insets::symmetric(16, 12))
            .frame({.minHeight = minHeight});
    });
}

} // namespace pelloro
