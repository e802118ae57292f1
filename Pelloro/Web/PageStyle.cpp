/*
 * Builds the page's JavaScript by joining three fixed pieces around a sheet literal and an inset.
 * The symbol set on the document guards the sheet, while the property and the attribute are set
 * again on each run, so the script can be run repeatedly in one document.
 */
#include "Pelloro/Web/PageStyle.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace pelloro::PageStyle {

namespace {

constexpr std::string_view opening = "(() => {\n"
                                     "  const key = Symbol.for('pelloro-mac-style');\n"
                                     "  if (!document[key]) {\n"
                                     "    const sheet = new CSSStyleSheet();\n"
                                     "    sheet.replaceSync(";
// The sheets the page has already adopted are copied into the new list and kept, with the app's
// sheet last.
constexpr std::string_view afterSheet =
    ");\n"
    "    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];\n"
    "    document[key] = true;\n"
    "  }\n"
    "  const set = () => {\n"
    "    const html = document.documentElement;\n"
    "    if (!html) return false;\n"
    "    html.style.setProperty('--app-top-inset', '";
// When the document has no root element yet, the observer waits for one to be added and
// disconnects after the first set() that succeeds.
constexpr std::string_view closing =
    "px');\n"
    "    html.setAttribute('data-mac-app', '');\n"
    "    return true;\n"
    "  };\n"
    "  if (!set()) new MutationObserver((_, watch) => { if (set()) watch.disconnect(); })\n"
    "    .observe(document, { childList: true });\n"
    "})();";

} // namespace

double inset(double points, double zoom) {
    return std::round(points / zoom * 100) / 100;
}

std::string number(double value) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // A whole number comes out of to_chars without a point, so "28" becomes "28.0". Looking for
    // "e" and "n" as well leaves "1e+30", "inf" and "nan" as they are.
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

std::string literal(const std::optional<std::string>& css) {
    if (!css)
        return "\"\"";
    // Invalid UTF-8 in the sheet is replaced rather than refused: the sheet still applies.
    return nlohmann::json(*css).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string script(std::string_view sheetLiteral, double inset) {
    std::string out;
    out.reserve(opening.size() + sheetLiteral.size() + afterSheet.size() + closing.size() + 16);
    out.append(opening).append(sheetLiteral).append(afterSheet).append(number(inset)).append(closing);
    return out;
}

} // namespace pelloro::PageStyle
