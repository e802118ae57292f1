/*
 * Draws a section's heading in the text colour meant for the window background.
 */
#include "Pelloro/Theme/SectionLabel.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View SectionLabel::body() const {
    return reader([string = text](const Environment& environment) {
        // The frame stretches to the full width offered and holds the text at the leading edge;
        // the padding then goes around it.
        return view::text({.string = string,
                           .font = {12, Weight::semibold},
                           .color = palette(environment).secondaryTextOnBackground})
            .frame({.maxWidth = infinity, .alignment = Alignment::leading()})
            .padding({14, 4, 7, 4});
    });
}

} // namespace pelloro
