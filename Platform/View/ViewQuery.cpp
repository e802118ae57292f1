/*
 * Answers questions about a resolved view tree by walking it depth first. One walk feeds the
 * visitor, and text and toggle lookups are built on that visitor. Buttons have a separate
 * recursion, because a button's name depends on the modifiers around it, which a plain visitor
 * does not see. Results point at nodes of the tree, so the tree must outlive them; pressing or
 * flipping calls the closure stored in the node at once.
 */
#include "Platform/View/ViewQuery.h"

namespace pelloro::view {

namespace {

// Children in drawing order; a modified view's layers behind come before its content.
void walk(const View& view, const std::function<void(const View&)>& visitor, bool intoToggles) {
    visitor(view);
    if (auto stack = view.as<Stack>()) {
        for (const auto& child : stack->children)
            walk(child, visitor, intoToggles);
    } else if (auto button = view.as<Button>()) {
        if (button->label)
            walk(*button->label, visitor, intoToggles);
    } else if (auto toggle = view.as<Toggle>()) {
        if (toggle->look && intoToggles)
            walk(*toggle->look, visitor, intoToggles);
    } else if (auto focused = view.as<WhenFocused>()) {
        walk(*focused->content, visitor, intoToggles);
    } else if (auto modified = view.as<Modified>()) {
        auto layer = std::get_if<Layer>(&modified->modifier);
        if (layer && layer->behind)
            walk(*layer->view, visitor, intoToggles);
        walk(*modified->content, visitor, intoToggles);
        if (layer && !layer->behind)
            walk(*layer->view, visitor, intoToggles);
    }
}

std::string joinedTexts(const View& view) {
    std::string joined;
    for (const auto& string : texts(view)) {
        // Tests the result so far, not the position: "Turn" and "On" give "Turn On", and empty
        // strings at the start add no leading space.
        if (!joined.empty())
            joined += ' ';
        joined += string;
    }
    return joined;
}

// `label` is the accessibility label gathered on the way down, and only a direct chain of
// modifiers hands it on. Stacks, layers, focus wrappers and a button's own label start again with
// none, so a label set on a stack names none of the buttons in it. Toggles are not entered.
void collectButtons(const View& view, std::optional<std::string> label, std::vector<FoundButton>& found) {
    if (auto modified = view.as<Modified>()) {
        auto accessibility = std::get_if<Accessibility>(&modified->modifier);
        // The outermost label of a chain of modifiers names the control inside it.
        if (accessibility && accessibility->label && !label)
            label = accessibility->label;
        // A layer's buttons are listed before the content's, whether it lies behind or over it.
        if (auto layer = std::get_if<Layer>(&modified->modifier))
            collectButtons(*layer->view, std::nullopt, found);
        collectButtons(*modified->content, label, found);
        return;
    }
    if (auto button = view.as<Button>()) {
        found.emplace_back(*button, label ? *label : joinedTexts(*button->label));
        collectButtons(*button->label, std::nullopt, found);
        return;
    }
    if (auto stack = view.as<Stack>()) {
        for (const auto& child : stack->children)
            collectButtons(child, std::nullopt, found);
    } else if (auto focused = view.as<WhenFocused>()) {
        collectButtons(*focused->content, std::nullopt, found);
    }
}

} // namespace

void visit(const View& resolved, const std::function<void(const View&)>& visitor) {
    walk(resolved, visitor, true);
}

std::vector<std::string> texts(const View& resolved) {
    std::vector<std::string> strings;
    visit(resolved, [&](const View& view) {
        if (auto text = view.as<Text>())
            strings.push_back(text->string);
    });
    return strings;
}

bool showsText(const View& resolved, std::string_view string) {
    // The whole string must match: "Open" does not find "Open at login".
    return findText(resolved, string) != nullptr;
}

const Text* findText(const View& resolved, std::string_view string) {
    for (auto text : all<Text>(resolved))
        if (text->string == string)
            return text;
    return nullptr;
}

bool FoundButton::press() const {
    if (!button_->enabled || !button_->action)
        return false;
    button_->action();
    return true;
}

std::vector<FoundButton> buttons(const View& resolved) {
    std::vector<FoundButton> found;
    collectButtons(resolved, std::nullopt, found);
    return found;
}

std::optional<FoundButton> findButton(const View& resolved, std::string_view label) {
    // With equal labels the first in collection order wins. The returned copy refers to the tree's
    // node, not to the temporary list.
    for (auto& button : buttons(resolved))
        if (button.label() == label)
            return button;
    return std::nullopt;
}

bool FoundToggle::flip() const {
    if (!toggle_->enabled || !toggle_->set)
        return false;
    // Only the closure is told; the node keeps its `on`. Flipping an off toggle twice in the same
    // tree therefore passes true both times.
    toggle_->set(!toggle_->on);
    return true;
}

std::optional<FoundToggle> findToggle(const View& resolved, std::string_view label) {
    for (auto toggle : all<Toggle>(resolved))
        if (toggle->label == label)
            return FoundToggle(*toggle);
    return std::nullopt;
}

} // namespace pelloro::view
