// Reading the Windows screens the way a user sees them: the resolved tree in the light scheme, and
// which of the theme's looks a button has (a filled button's kind and size, or a link).
#pragma once

#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/Palette.h"
#include "Platform/View/ViewQuery.h"

#include <optional>
#include <string>
#include <vector>

namespace pelloro::screens {

inline view::View shown(const view::View& screen, view::ColorScheme scheme = view::ColorScheme::light) {
    view::Environment environment;
    environment.colorScheme = scheme;
    return view::resolve(screen, environment);
}

enum class Look { primarySmall, primaryLarge, secondarySmall, secondaryLarge, link, other };

// A filled button's face by its fill and height; a link by its underlined text.
inline Look lookOf(const view::FoundButton& button) {
    const Palette p(false);
    const auto& label = *button.node().label;
    for (auto text : view::all<view::Text>(label))
        if (text->underline)
            return Look::link;
    std::optional<double> height;
    for (auto frame : view::allModifiers<view::Frame>(label))
        if (frame->height)
            height = frame->height;
    bool primary = false, secondary = false;
    for (auto shape : view::all<view::Shape>(label)) {
        primary = primary || shape->fill == p.primary;
        secondary = secondary || shape->fill == p.secondaryFill;
    }
    const bool small = height == pelloro::ButtonStyle::metrics(pelloro::ButtonStyle::Size::small).height;
    const bool large = height == pelloro::ButtonStyle::metrics(pelloro::ButtonStyle::Size::large).height;
    if (primary)
        return small ? Look::primarySmall : large ? Look::primaryLarge : Look::other;
    if (secondary)
        return small ? Look::secondarySmall : large ? Look::secondaryLarge : Look::other;
    return Look::other;
}

// The labels of every button of a tree, in order.
inline std::vector<std::string> buttonLabels(const view::View& resolved) {
    std::vector<std::string> labels;
    for (const auto& button : view::buttons(resolved))
        labels.push_back(button.label());
    return labels;
}

// The one button labelled `label` and its look; fails the test when there is none.
inline std::optional<Look> lookOf(const view::View& resolved, const std::string& label) {
    const auto button = view::findButton(resolved, label);
    if (!button)
        return std::nullopt;
    return lookOf(*button);
}

} // namespace pelloro::screens
