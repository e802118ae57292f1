/*
 * Builds the three menus as plain values, deciding for each item its title, its key and what it
 * leads to. Apart from Quit, the items of the first menu read the model's action table at the
 * moment they run, while Quit, Reload and the zoom items hold copies of the routines passed in.
 * Editing and full-screen items carry only a command name for their receiver. Nothing is run or
 * registered here; `menus` just assembles the result.
 */
#include "Pelloro/Shell/MainMenu.h"

#include <string>
#include <utility>

namespace pelloro::MainMenu {

namespace {

using Modifiers = Shortcut::Modifiers;
using Actions = AppModel::Actions;

// Runs the named entries of the model's table as they are when the item runs. Each is copied before
// the call, so an action that installs a new table cannot destroy itself while running.
std::function<void()> actions(AppModel& model, std::vector<std::function<void()> Actions::*> members) {
    // The closure keeps a reference to the model and its own list of member pointers, and the
    // table is read again for each entry: if `openAbout` installed a new table, `checkForUpdates`
    // would come from the new one.
    return [&model, members = std::move(members)] {
        for (auto member : members) {
            auto run = model.actions.get().*member;
            run();
        }
    };
}

std::function<void()> zooming(const std::function<void(PageZoom::Change)>& zoom, PageZoom::Change change) {
    // An empty closure lets `MenuItem::action` keep its do-nothing default; wrapping an unset
    // `zoom` would give a closure that counts as set and throws std::bad_function_call when
    // chosen.
    if (!zoom)
        return {};
    return [zoom, change] { zoom(change); };
}

MenuItem editing(std::string title, std::string_view command, std::string key,
                 Modifiers modifiers = Modifiers::command) {
    return MenuItem::editing(std::move(title), std::string(command), std::move(key), modifiers);
}

} // namespace

std::vector<Menu> menus(AppModel& model, Routines routines) {
    Menu app{"Pelloro",
             {
                 MenuItem::action("About Pelloro", "", actions(model, {&Actions::openAbout})),
                 MenuItem::action("Check for Updates…", "",
                                  actions(model, {&Actions::openAbout, &Actions::checkForUpdates})),
                 MenuItem::separator(),
                 MenuItem::action("Settings…", ",", actions(model, {&Actions::openSettings})),
                 MenuItem::separator(),
                 MenuItem::action("Quit Pelloro", "q", routines.quit),
             }};

    // Redo shares "z" with Undo and is told apart by Shift alone: the accelerators are <Control>z
    // and <Control><Shift>z. The two paste items share "v" in the same way, as <Control>v and
    // <Control><Shift><Alt>v.
    Menu edit{"Edit",
              {
                  editing("Undo", undo, "z"),
                  editing("Redo", redo, "z", Modifiers::shift | Modifiers::command),
                  MenuItem::separator(),
                  editing("Cut", cut, "x"),
                  editing("Copy", copy, "c"),
                  editing("Paste", paste, "v"),
                  editing("Paste and Match Style", pasteAsPlainText, "v",
                          Modifiers::option | Modifiers::shift | Modifiers::command),
                  editing("Select All", selectAll, "a"),
              }};

    Menu view{"View",
              {
                  MenuItem::action("Reload", "r", routines.reload),
                  MenuItem::separator(),
                  MenuItem::action("Actual Size", "0", zooming(routines.zoom, PageZoom::Change::actualSize)),
                  // Two keys for one command: Ctrl and "+" as labelled, Ctrl and "=" for the key that types
                  // "+" unshifted.
                  MenuItem::action("Zoom In", "+", zooming(routines.zoom, PageZoom::Change::zoomIn)),
                  MenuItem::action("Zoom In", "=", zooming(routines.zoom, PageZoom::Change::zoomIn)),
                  MenuItem::action("Zoom Out", "-", zooming(routines.zoom, PageZoom::Change::zoomOut)),
                  MenuItem::separator(),
                  MenuItem::window("Enter Full Screen", std::string(toggleFullScreen), "f",
                                   Modifiers::control | Modifiers::command),
              }};

    return {std::move(app), std::move(edit), std::move(view)};
}

} // namespace pelloro::MainMenu
