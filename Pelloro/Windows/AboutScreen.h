// The About screen: the app's icon, name and version, the update line with the action that fits,
// what the service is, links to its website and help, and the copyright notice.
//
// A pure function of plain values, filled by `AboutScreen::of` from the model and the build's facts,
// and drawn anew when the update state changes and at the start of every minute while shown. The
// links open their addresses in the user's browser and leave the window open.
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Windows/UpdateViews.h"
#include "Platform/View/View.h"

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

struct AboutScreen {
    // After "Version ": "1.4 (57)".
    std::string version{};
    AppModel::Update update{};
    bool inApplications = true;
    UpdateActions actions{};
    Date now{};
    // The service's base address, and its host name as the website link's label.
    std::string site{};
    std::string siteName{};
    std::string copyright{};
    // Opens an address in the user's browser.
    std::function<void(std::string)> openURL{};

    static constexpr double width = 320;
    static constexpr std::string_view helpPath = "/help";
    // The maker's line when the bundle carries no notice.
    static constexpr std::string_view builtInCopyright = "© 2025 Pelloro. All rights reserved.";

    // The bundle's notice when it has one (shown as it is, even empty), else the built-in line.
    static std::string copyrightFrom(const std::optional<std::string>& notice);

    view::View body() const;
};

} // namespace pelloro
