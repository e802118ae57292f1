/*
 * Lays out a mark and its text in a row that assistive technologies meet as one element.
 */
#include "Pelloro/Windows/Working.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View Working::body() const {
    // Captures a copy, since the closure may run after this `Working` is gone.
    return reader([working = *this](const Environment& environment) {
        return hstack({working.mark, view::text({.string = working.text,
                                                 .font = {12, Weight::medium},
                                                 .color = palette(environment).secondaryText,
                                                 .wraps = false})},
                      {.spacing = 6})
            .accessibilityLabel(working.text)
            .accessibilityCombine();
    });
}

} // namespace pelloro
