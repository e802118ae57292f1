/*
 * Steps a zoom factor for a menu change and screens a stored one, falling back to 1.0 for unusable
 * input.
 */
#include "Pelloro/Shell/PageZoom.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace pelloro::PageZoom {

double next(Change change, double current) {
    // Without this a NaN would pass through `std::clamp` unchanged; an infinite zoom restarts too,
    // so zooming in gives 1.1.
    if (!std::isfinite(current))
        current = actual;
    switch (change) {
    case Change::actualSize:
        return actual;
    case Change::zoomIn:
        return std::clamp(current + step, minimum, maximum);
    case Change::zoomOut:
        return std::clamp(current - step, minimum, maximum);
    }
    return actual;
}

double fromStored(const nlohmann::json& stored) {
    if (!stored.is_number())
        return actual;
    double zoom = stored.get<double>();
    // NaN fails both comparisons and falls back too.
    if (!(zoom >= minimum && zoom <= maximum))
        return actual;
    return zoom;
}

} // namespace pelloro::PageZoom
