#include "PelloroCore/PanelPlacement.h"

#include "PelloroCore/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace pelloro {

namespace {

using nlohmann::json;

// A saved frame's place within its old screen, 0 at the low edge and 1 at the high one. A frame that
// filled (or overflowed) its screen had no place to speak of and is centred instead; the NaN check
// keeps absurd stored values from reaching the result.
double fraction(double offset, double slack) {
    if (!(slack > 0))
        return 0.5;
    double value = offset / slack;
    if (std::isnan(value))
        return 0.5;
    return std::clamp(value, 0.0, 1.0);
}

// Whole values are written as integers, [[200,116],...] rather than [[200.0,116.0],...], the form the
// stored value has always had; values beyond the exactly representable integers keep the double form.
json number(double value) {
    constexpr double exact = 9007199254740992.0; // 2^53
    if (value == std::trunc(value) && std::fabs(value) < exact)
        return static_cast<std::int64_t>(value);
    return value;
}

json pair(double first, double second) {
    return json::array({number(first), number(second)});
}

json rectJSON(const Rect& rect) {
    return json::array({pair(rect.origin.x, rect.origin.y), pair(rect.size.width, rect.size.height)});
}

std::optional<double> readNumber(const json& value) {
    // is_number() leaves out booleans, so true never reads as 1.
    if (!value.is_number())
        return std::nullopt;
    double result = value.get<double>();
    // The parser turns a literal beyond the range of a double into infinity.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<std::pair<double, double>> readPair(const json& value) {
    if (!value.is_array() || value.size() != 2)
        return std::nullopt;
    auto first = readNumber(value[0]);
    auto second = readNumber(value[1]);
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

std::optional<Rect> readRect(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() != 2)
        return std::nullopt;
    auto origin = readPair((*found)[0]);
    auto size = readPair((*found)[1]);
    if (!origin || !size)
        return std::nullopt;
    return Rect{origin->first, origin->second, size->first, size->second};
}

} // namespace

Rect PanelPlacement::frameFor(const std::optional<PanelPlacement>& saved, const Rect& visible,
                              Size defaultSize, Size minSize) {
    // Written as !(x > 0) so a NaN counts as unusable too.
    if (!saved || !(saved->frame.width() > 0) || !(saved->frame.height() > 0) ||
        !(saved->screen.width() > 0) || !(saved->screen.height() > 0))
        return firstFrame(visible, defaultSize, minSize);

    const Rect& frame = saved->frame;
    const Rect& screen = saved->screen;
    // The minimum first and the screen last: a screen smaller than the minimum wins.
    double width = std::min(visible.width(), std::max(frame.width(), minSize.width));
    double height = std::min(visible.height(), std::max(frame.height(), minSize.height));

    double x = frame.origin.x;
    double y = frame.origin.y;
    if (screen != visible) {
        // The fractions come from the saved frame's own size, not the new one, so a frame flush with
        // an edge of its old screen stays flush with that edge of the new one.
        double fx = fraction(frame.minX() - screen.minX(), screen.width() - frame.width());
        double fy = fraction(frame.minY() - screen.minY(), screen.height() - frame.height());
        x = visible.minX() + fx * std::max(0.0, visible.width() - width);
        y = visible.minY() + fy * std::max(0.0, visible.height() - height);
    }
    return clamp(Rect{x, y, width, height}, visible);
}

Rect PanelPlacement::firstFrame(const Rect& visible, Size size, Size minSize) {
    double width = std::min(visible.width(), std::max(size.width, minSize.width));
    double height = std::min(visible.height(), std::max(size.height, minSize.height));
    // A quarter of the free height looks placed on a laptop; on a tall screen it would sink the panel
    // too far down, hence the cap.
    double gap = std::clamp((visible.height() - height) * 0.25, 0.0, 160.0);
    double x = visible.minX() + (visible.width() - width) * 0.5;
    double y = visible.maxY() - gap - height;
    // std::round takes halves away from zero; whole points keep the panel's edges crisp.
    return Rect{std::round(x), std::round(y), width, height};
}

Rect PanelPlacement::clamp(const Rect& rect, const Rect& bounds) {
    double width = std::min(rect.width(), bounds.width());
    double height = std::min(rect.height(), bounds.height());
    double x = std::min(bounds.maxX() - width, std::max(rect.minX(), bounds.minX()));
    double y = std::min(bounds.maxY() - height, std::max(rect.minY(), bounds.minY()));
    return Rect{x, y, width, height};
}

std::optional<std::string> PanelPlacement::encode() const {
    if (!frame.isFinite() || !screen.isFinite())
        return std::nullopt;
    json object = {{"frame", rectJSON(frame)}, {"screen", rectJSON(screen)}};
    return object.dump();
}

std::optional<PanelPlacement> PanelPlacement::decode(std::string_view bytes) {
    const auto parsed = JsonText::tryParse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json& object = *parsed;
    auto frame = readRect(object, "frame");
    auto screen = readRect(object, "screen");
    if (!frame || !screen)
        return std::nullopt;
    return PanelPlacement{*frame, *screen};
}

} // namespace pelloro
