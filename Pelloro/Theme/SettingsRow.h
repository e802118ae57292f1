// One row of a settings card: an optional leading view, a column with an optional title and an
// optional subtitle, and a trailing control at the row's trailing edge.
//
// The title is 13-point medium in `text`; the subtitle is drawn in 12-point regular `secondaryText`
// unless its texts say otherwise, and wraps onto as many lines as it needs. The column takes the
// width left over, so even a row without texts keeps its leading view at the leading edge and its
// trailing view at the trailing edge. Padded 16 across and 12 down, at least 56 high.
#pragma once

#include "Platform/View/View.h"

#include <optional>
#include <string>

namespace pelloro {

struct SettingsRow {
    std::optional<std::string> title{};
    // Usually `text("...")`; may be any view of texts with their own styles.
    std::optional<view::View> subtitle{};
    view::View leading{};
    view::View trailing{};

    static constexpr double minHeight = 56;

    view::View body() const;
};

} // namespace pelloro
