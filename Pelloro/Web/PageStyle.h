// The script that styles the service's page inside the app: it adopts the app's style sheet
// (Resources/PageStyle.css) once per document, publishes the strip's height as the CSS property
// `--app-top-inset` and marks the root element with `data-mac-app`, so the page keeps its top clear
// of the strip.
//
// The inset is in the page's CSS pixels, so it is the strip's height divided by the zoom, rounded to
// two decimals; a new zoom or a new strip height re-applies the script, which then only moves the
// inset (the sheet is adopted once per document, under a page-wide symbol).
//
//   view.setStyleScript(PageStyle::script(PageStyle::literal(css), PageStyle::inset(28, 1.2)));
//
// Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelloro::PageStyle {

// `points` divided by `zoom`, rounded to two decimals with halves away from zero: 28 at 1.2 gives
// 23.33.
double inset(double points, double zoom);

// The shortest decimal that reads back as `value`, always with a digit after the point: "28.0",
// "23.33".
std::string number(double value);

// The style sheet as a string literal of the page's script language (a JSON string); the empty
// literal `""` when there is no sheet.
std::string literal(const std::optional<std::string>& css);

// The whole script for a sheet literal and an inset.
std::string script(std::string_view sheetLiteral, double inset);

} // namespace pelloro::PageStyle
