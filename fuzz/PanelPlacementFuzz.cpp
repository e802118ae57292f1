// The stored placement is read back from the settings file, which anything can have written: no
// input may crash the reader, and whatever it accepts must still place the panel on screen.
#include "PelloroCore/PanelPlacement.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool realistic(const pelloro::Rect& rect) {
    for (double value : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height})
        if (!(std::fabs(value) <= 1e6))
            return false;
    return true;
}

void checkOnScreen(const std::optional<pelloro::PanelPlacement>& saved, const pelloro::Rect& visible) {
    auto frame = pelloro::PanelPlacement::frameFor(saved, visible, {1040, 720}, {420, 480});
    check(frame.isFinite());
    check(frame.width() <= visible.width() && frame.height() <= visible.height());
    // The clamp's subtractions may round by an ulp of the screen's coordinates, never more.
    constexpr double slack = 1e-6;
    check(frame.minX() >= visible.minX() - slack && frame.maxX() <= visible.maxX() + slack);
    check(frame.minY() >= visible.minY() - slack && frame.maxY() <= visible.maxY() + slack);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto placement = pelloro::PanelPlacement::decode(bytes);
    if (placement) {
        // What was read can be written again and reads back the same.
        auto written = placement->encode();
        check(written.has_value());
        check(pelloro::PanelPlacement::decode(*written) == placement);
    }
    for (const pelloro::Rect& visible : {pelloro::Rect{0, 0, 1440, 875}, pelloro::Rect{-2560, 25, 2560, 1415},
                                         pelloro::Rect{1440, -300, 400, 300}})
        checkOnScreen(placement, visible);
    // The same screen takes the other path, which keeps the stored origin.
    if (placement && realistic(placement->screen))
        checkOnScreen(placement, placement->screen);
    return 0;
}
