/*
 * Picks the light or dark colour together with its own opacity.
 */
#include "Pelloro/Theme/Shade.h"

namespace pelloro {

view::Rgba Shade::rgba(bool darkVariant) const {
    return darkVariant ? view::Rgba::rgb(dark, darkAlpha) : view::Rgba::rgb(light, lightAlpha);
}

} // namespace pelloro
