// A keyboard layout with the key names the test gives it; every other key has none, as Space or F5
// have on a real layout.
//
//   FakeKeyboardLayout german{{KeyCode::a, "A"}, {16, "Z"}};   // the app's Y prints Z
#pragma once

#include "Platform/KeyboardLayout.h"

#include <initializer_list>
#include <map>
#include <utility>

namespace pelloro {

class FakeKeyboardLayout final : public KeyboardLayout {
public:
    FakeKeyboardLayout() = default;
    FakeKeyboardLayout(std::initializer_list<std::pair<const std::uint16_t, std::string>> given)
        : names(given) {}

    std::optional<std::string> name(std::uint16_t keyCode) const override {
        if (const auto found = names.find(keyCode); found != names.end())
            return found->second;
        return std::nullopt;
    }

    std::map<std::uint16_t, std::string> names;
};

} // namespace pelloro
