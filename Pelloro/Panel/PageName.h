// The page state's name in reports: "loading", "ready", "offline" or "failed" (a failed page is
// "failed" whatever its message).
#pragma once

#include "Pelloro/Model/AppModel.h"

#include <string_view>

namespace pelloro {

inline std::string_view pageName(const AppModel::Page& page) {
    switch (page.state) {
    case AppModel::Page::State::loading:
        return "loading";
    case AppModel::Page::State::ready:
        return "ready";
    case AppModel::Page::State::offline:
        return "offline";
    case AppModel::Page::State::failed:
        return "failed";
    }
    return "loading";
}

// The page cannot show the inbox: showing the panel or the full-screen window reloads it.
inline bool pageNeedsReload(const AppModel::Page& page) {
    return page.state == AppModel::Page::State::offline || page.state == AppModel::Page::State::failed;
}

} // namespace pelloro
