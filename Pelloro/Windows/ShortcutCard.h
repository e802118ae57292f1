// The card with the shortcut recorder, shared by the Settings and Welcome screens: one row with a
// title, a subtitle, an optional icon and the recorder, and under it the recorder's note while it has
// one (what to press while recording, why an attempt was refused).
#pragma once

#include "Pelloro/Windows/ShortcutRecorder.h"

#include <optional>
#include <string>

namespace pelloro {

struct ShortcutCard {
    ShortcutRecorder recorder{};
    std::string title{};
    std::string subtitle{};
    // The symbol of the row's icon; none: no icon.
    std::optional<std::string> symbol{};

    view::View body() const;
};

} // namespace pelloro
