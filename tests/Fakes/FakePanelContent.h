// Panel content that keeps its overlay and strip as trees tests can read, and records what was asked
// of it.
//
//   FakePanelContent content;
//   ... content.overlayShown, content.overlay.tree(), content.menus.back() ...
//   content.onStripPress(2);
#pragma once

#include "FakeScreenWindow.h"
#include "Platform/PanelContent.h"

#include <vector>

namespace pelloro {

class FakePanelContent final : public PanelContent {
public:
    ViewHost& overlay() override { return overlayHost; }
    ViewHost& strip() override { return stripHost; }
    void setOverlayShown(bool shown) override { overlayShown = shown; }
    void setStripHeight(double points) override { stripHeight = points; }
    void popUpMenu(std::vector<MenuRow> rows) override { menus.push_back(std::move(rows)); }
    void focusPage() override { ++pageFocused; }
    bool shown() const override { return onScreen; }

    // The window holding the content came on screen or left it.
    void setShown(bool shown) {
        onScreen = shown;
        if (onShownChanged)
            onShownChanged();
    }

    FakeViewHost overlayHost;
    FakeViewHost stripHost;
    bool overlayShown = false;
    double stripHeight = 0;
    std::vector<std::vector<MenuRow>> menus;
    int pageFocused = 0;
    bool onScreen = false;
};

} // namespace pelloro
