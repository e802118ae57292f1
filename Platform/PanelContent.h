// What fills the inbox panel, and the full-screen window while full screen is up: the web view at the
// bottom, the page overlay over all of it, and the strip across the top, where the panel has no title
// bar of its own.
//
// The content is made once and lives as long as the app; windows only borrow it (`PanelWindow::hold`,
// `FullScreenWindow::hold`), and moving it from one window to another never destroys the web view in
// it. The overlay and the strip are view trees (`ViewHost`); the overlay covers the whole content, the
// strip lies over the top band and leaves the web view running under it (the page keeps its top clear
// through its own inset).
//
//   content->overlay().setBody([&] { return overlayScreen(model); });
//   content->setOverlayShown(model.page.get() != AppModel::Page::ready());
//   content->onStripPress = [&](int clicks) { ... return clicks != 2; };
//
// Main thread only. The Linux implementation is Platform/Linux/GtkPanelContent.h.
#pragma once

#include "Platform/StatusItem.h"
#include "Platform/View/ViewHost.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

// One row of a pop-up menu: an item, or a separator when the title is empty.
struct MenuRow {
    std::string title{};
    // The keys shown beside the title; the menu itself does not listen for them.
    std::optional<KeyHint> keys{};
    std::function<void()> run{};

    static MenuRow separator() { return {}; }
    bool isSeparator() const { return title.empty(); }
};

class PanelContent {
public:
    virtual ~PanelContent() = default;

    virtual ViewHost& overlay() = 0;
    virtual ViewHost& strip() = 0;

    virtual void setOverlayShown(bool shown) = 0;
    // The strip's height in points: the panel's band, or 2 in full screen.
    virtual void setStripHeight(double points) = 0;
    // Pops up `rows` 4 points below the strip control being clicked, flush with its leading edge (below
    // the strip's leading edge when no control is being clicked). Choosing a row runs it.
    virtual void popUpMenu(std::vector<MenuRow> rows) = 0;
    // Gives the keyboard focus to the web view.
    virtual void focusPage() = 0;
    // The content is in a window that is on screen.
    virtual bool shown() const = 0;

    // The strip's empty part was pressed: `clicks` in a row (1, then 2 for a double click, 3 for a
    // triple). Answers whether dragging on from this press moves the window.
    std::function<bool(int clicks)> onStripPress;
    // The content came on screen or left it.
    std::function<void()> onShownChanged;
};

} // namespace pelloro
