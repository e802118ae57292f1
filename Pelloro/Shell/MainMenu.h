// The app's main menu as data: the Pelloro, Edit and View menus, their items, keys and what each does.
//
// Linux has no global menu bar, so the GTK layer turns these items into accelerators on the app's own
// windows (the panel, the full-screen window, Settings) and may show them in a window's menu; the
// choice of items, titles and keys lives here. The Pelloro menu goes through the model's action table,
// looked up when an item runs; Edit sends editing commands to the focused web view; View reloads,
// zooms and asks the focused window for full screen.
//
//   auto menus = MainMenu::menus(model, {.quit = terminate, .reload = [&] { web->reload(); },
//                                        .zoom = [&](PageZoom::Change change) { web->zoom(change); }});
//
// The closures hold the model by reference; it outlives the menus. Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Shell/MenuItem.h"
#include "Pelloro/Shell/PageZoom.h"

#include <functional>
#include <string_view>
#include <vector>

namespace pelloro::MainMenu {

// What the menu needs beyond the action table. An unset routine makes its items do nothing.
struct Routines {
    std::function<void()> quit;                 // ends the app, the routine of the `quit` action
    std::function<void()> reload;               // reloads the page, the routine of the `reload` action
    std::function<void(PageZoom::Change)> zoom; // sets the zoom, stores it and re-applies the page style
};

// The web view's editing commands the Edit menu sends.
inline constexpr std::string_view undo = "Undo";
inline constexpr std::string_view redo = "Redo";
inline constexpr std::string_view cut = "Cut";
inline constexpr std::string_view copy = "Copy";
inline constexpr std::string_view paste = "Paste";
inline constexpr std::string_view pasteAsPlainText = "PasteAsPlainText";
inline constexpr std::string_view selectAll = "SelectAll";

// The window command of "Enter Full Screen": the panel turns it into a full-screen request.
inline constexpr std::string_view toggleFullScreen = "toggleFullScreen";

// "Pelloro", "Edit" and "View", in that order.
std::vector<Menu> menus(AppModel& model, Routines routines);

} // namespace pelloro::MainMenu
