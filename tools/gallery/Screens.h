// The Settings, Welcome, About and Move to Applications screens in each state that changes what they
// show, each with the window it shows in, as the gallery draws them.
#pragma once

#include "Pelloro/Windows/WindowStyle.h"
#include "Platform/View/View.h"

#include <string>
#include <vector>

namespace pelloro::screens {

struct Screen {
    // The file's name: "settings-login-failed", "move-moving".
    std::string name;
    WindowStyle::Kind window;
    view::View view;
};

std::vector<Screen> all();

} // namespace pelloro::screens
