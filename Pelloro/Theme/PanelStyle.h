// What the panel, the full-screen window and the web view under them share of the look and the motion.
//
// The panel is light whatever the desktop's appearance, and the area behind the page is a warm paper
// colour, so a page that has not drawn yet never flashes white or black. The panel fades in quickly
// and settles softly (`showTiming`), and fades out accelerating (`hideTiming`).
#pragma once

#include "Pelloro/Theme/Easing.h"
#include "Platform/View/View.h"

namespace pelloro::PanelStyle {

// sRGB (241, 236, 226): under the page in the panel, the full-screen window and the web view.
inline constexpr view::Rgba pageBackground{241.0 / 255.0, 236.0 / 255.0, 226.0 / 255.0, 1.0};

// The panel's fade-in: cubic-bezier(0.2, 0.8, 0.2, 1.0).
inline constexpr TimingCurve showTiming{0.2, 0.8, 0.2, 1.0};
// The panel's fade-out: the standard ease-in.
inline constexpr TimingCurve hideTiming = easeInCurve;

} // namespace pelloro::PanelStyle
