// Reading a resolved view tree the way a user sees it: which texts show, which buttons and toggles
// there are, whether they respond, and what pressing one does. Tests of screens use these instead of
// walking the nodes themselves; the gallery uses them to name what it draws.
//
//   View screen = resolve(settingsScreen(values), environment);
//   EXPECT_TRUE(showsText(screen, "Open at login"));
//   auto turnOn = findButton(screen, "Turn On");
//   ASSERT_TRUE(turnOn && turnOn->enabled());
//   turnOn->press();
#pragma once

#include "Platform/View/View.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro::view {

// Calls `visitor` for every node in drawing order: a modified view, then its content; a layer behind
// before the content, one over it after. Buttons are visited with their look at rest, toggles with
// their drawing; the contents of `WhenFocused` are visited too.
void visit(const View& resolved, const std::function<void(const View&)>& visitor);

// Every node of one kind, in visiting order.
template <class T> std::vector<const T*> all(const View& resolved) {
    std::vector<const T*> found;
    visit(resolved, [&](const View& view) {
        if (auto node = view.as<T>())
            found.push_back(node);
    });
    return found;
}

// Every modifier of one kind, in visiting order.
template <class M> std::vector<const M*> allModifiers(const View& resolved) {
    std::vector<const M*> found;
    visit(resolved, [&](const View& view) {
        if (auto modified = view.as<Modified>())
            if (auto modifier = std::get_if<M>(&modified->modifier))
                found.push_back(modifier);
    });
    return found;
}

// The strings of all texts, in visiting order.
std::vector<std::string> texts(const View& resolved);
bool showsText(const View& resolved, std::string_view string);
// The first text whose string is exactly `string`.
const Text* findText(const View& resolved, std::string_view string);

class FoundButton {
public:
    FoundButton(const Button& button, std::string label) : button_(&button), label_(std::move(label)) {}
    const Button& node() const { return *button_; }
    const std::string& label() const { return label_; }
    bool enabled() const { return button_->enabled; }
    // Runs the action as a click would: only when the button is enabled. Answers whether it ran.
    bool press() const;

private:
    const Button* button_;
    std::string label_;
};

// The buttons of a tree (toggles' own buttons excluded), each labelled by its accessibility label
// when it has one, else by the texts of its label joined by spaces.
std::vector<FoundButton> buttons(const View& resolved);
std::optional<FoundButton> findButton(const View& resolved, std::string_view label);

class FoundToggle {
public:
    explicit FoundToggle(const Toggle& toggle) : toggle_(&toggle) {}
    const Toggle& node() const { return *toggle_; }
    bool on() const { return toggle_->on; }
    bool enabled() const { return toggle_->enabled; }
    // Flips it as a click would: only when enabled. Answers whether it flipped.
    bool flip() const;

private:
    const Toggle* toggle_;
};

std::optional<FoundToggle> findToggle(const View& resolved, std::string_view label);

} // namespace pelloro::view
