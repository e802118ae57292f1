// Monitors and a pointer the test sets.
//
//   FakeScreens screens;
//   screens.areas = {{.frame = {0, 0, 1440, 900}, .visible = {0, 0, 1440, 875}, .primary = true}};
//   screens.at = Point{100, 100};
#pragma once

#include "Platform/Screens.h"
#include "Platform/Spaces.h"

namespace pelloro {

class FakeScreens final : public Screens {
public:
    std::vector<ScreenArea> screens() const override { return areas; }
    std::optional<Point> pointer() const override { return at; }

    std::vector<ScreenArea> areas{
        {.frame = {0, 0, 1440, 900}, .visible = {0, 0, 1440, 875}, .primary = true}};
    std::optional<Point> at = Point{720, 450};
};

class FakeSpaces final : public Spaces {
public:
    bool appActive() const override { return active; }
    // The user switches to another workspace.
    void switchSpace() {
        if (onActiveSpaceChanged)
            onActiveSpaceChanged();
    }

    bool active = true;
};

} // namespace pelloro
