/*
 * Checks the menu bar that MainMenu::menus builds, first its text, by flattening each menu to one
 * string, then its behaviour, by running items and comparing a list of calls. Items act by two
 * routes, the action table held in the model and the routines passed in, and both are filled with
 * closures that log into the fixture's Calls. The two routes log different words for quit and
 * reload, so the list shows which route an item took and in what order. The last test compares the
 * status menu's first row with the hot key's modifiers.
 */
#include "Pelloro/Shell/MainMenu.h"
#include "Pelloro/Shell/StatusMenu.h"

#include <gtest/gtest.h>

using namespace pelloro;
using Kind = MenuItem::Kind;
using Change = PageZoom::Change;

namespace {

struct Calls {
    std::vector<std::string> list;
    void add(std::string call) { list.push_back(std::move(call)); }
};

// Each closure copies the label but refers to the caller's Calls, which must therefore outlive the
// table. Quit and reload log "quit action" and "reload action", so they can't be confused with the
// "terminate" and "web reload" of the routines.
AppModel::Actions recording(Calls& calls, const std::string& label) {
    AppModel::Actions actions;
    actions.openAbout = [&calls, label] { calls.add(label + "openAbout"); };
    actions.checkForUpdates = [&calls, label] { calls.add(label + "checkForUpdates"); };
    actions.openSettings = [&calls, label] { calls.add(label + "openSettings"); };
    actions.quit = [&calls, label] { calls.add(label + "quit action"); };
    actions.reload = [&calls, label] { calls.add(label + "reload action"); };
    return actions;
}

class MainMenuTest : public testing::Test {
protected:
    // The closures capture the fixture, so they are valid for the running test. Zoom logs the
    // number of the enum value, and expected lists must build their text with the same cast.
    MainMenu::Routines routines() {
        return {
            .quit = [this] { calls.add("terminate"); },
            .reload = [this] { calls.add("web reload"); },
            .zoom = [this](Change change) { calls.add("zoom " + std::to_string(static_cast<int>(change))); }};
    }

    // Finds an item by exact titles. The counter goes down only when the title matches, because &&
    // stops before it otherwise: with occurrence 1, the first "Zoom In" is passed over and the
    // second returned. The result refers into the menus given, so they must stay alive while it is
    // used.
    const MenuItem& item(const std::vector<Menu>& menus, std::string_view menu, std::string_view title,
                         int occurrence = 0) {
        for (const auto& each : menus)
            if (each.title == menu)
                for (const auto& entry : each.items)
                    if (entry.title == title && occurrence-- == 0)
                        return entry;
        // Throwing makes a missing or renamed title fail the test by name instead of returning a
        // reference to nothing.
        throw std::runtime_error("no item " + std::string(title));
    }

    AppModel model;
    Calls calls;
};

// "title [accelerator] = what": the whole menu in one line each.
std::string describe(const Menu& menu) {
    std::string text = menu.title + ":";
    for (const auto& item : menu.items) {
        text += "\n  ";
        if (item.kind == Kind::separator) {
            text += "--";
            continue;
        }
        text += item.title;
        // An item without a key prints its title alone, so an accelerator that appears where none
        // belongs also fails the comparison.
        if (auto accelerator = item.accelerator())
            text += " [" + *accelerator + "]";
        if (item.kind == Kind::editing)
            text += " = edit " + item.command;
        if (item.kind == Kind::window)
            text += " = window " + item.command;
    }
    return text;
}

TEST_F(MainMenuTest, HasTheThreeMenusWithTheirItemsAndKeys) {
    auto menus = MainMenu::menus(model, routines());
    // Stops the test here on a wrong count, because the lines below index up to menus[2].
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(describe(menus[0]), "Pelloro:"
                                  "\n  About Pelloro"
                                  "\n  Check for Updates…"
                                  "\n  --"
                                  "\n  Settings… [<Control>comma]"
                                  "\n  --"
                                  "\n  Quit Pelloro [<Control>q]");
    EXPECT_EQ(describe(menus[1]), "Edit:"
                                  "\n  Undo [<Control>z] = edit Undo"
                                  "\n  Redo [<Control><Shift>z] = edit Redo"
                                  "\n  --"
                                  "\n  Cut [<Control>x] = edit Cut"
                                  "\n  Copy [<Control>c] = edit Copy"
                                  "\n  Paste [<Control>v] = edit Paste"
                                  "\n  Paste and Match Style [<Control><Shift><Alt>v] = edit PasteAsPlainText"
                                  "\n  Select All [<Control>a] = edit SelectAll");
    EXPECT_EQ(describe(menus[2]), "View:"
                                  "\n  Reload [<Control>r]"
                                  "\n  --"
                                  "\n  Actual Size [<Control>0]"
                                  "\n  Zoom In [<Control>plus]"
                                  "\n  Zoom In [<Control>equal]"
                                  "\n  Zoom Out [<Control>minus]"
                                  "\n  --"
                                  "\n  Enter Full Screen [<Control><Super>f] = window toggleFullScreen");
}

TEST_F(MainMenuTest, PelloroMenuUsesTheActionTableOfTheMomentItRuns) {
    // Built before the launch fills the table: the items must still reach the table installed later.
    auto menus = MainMenu::menus(model, routines());
    model.actions.set(recording(calls, "first "));
    item(menus, "Pelloro", "About Pelloro").run();
    model.actions.set(recording(calls, "second "));
    item(menus, "Pelloro", "Check for Updates…").run();
    item(menus, "Pelloro", "Settings…").run();
    // Three runs log four calls: the update item opens About first and then checks.
    EXPECT_EQ(calls.list, (std::vector<std::string>{"first openAbout", "second openAbout",
                                                    "second checkForUpdates", "second openSettings"}));
}

TEST_F(MainMenuTest, QuitReloadAndZoomUseTheirRoutines) {
    // The table is filled too, so an item that went through it would log "quit action" or "reload
    // action" and fail the comparison.
    model.actions.set(recording(calls, ""));
    auto menus = MainMenu::menus(model, routines());
    item(menus, "Pelloro", "Quit Pelloro").run();
    item(menus, "View", "Reload").run();
    item(menus, "View", "Actual Size").run();
    item(menus, "View", "Zoom In", 0).run();
    item(menus, "View", "Zoom In", 1).run();
    item(menus, "View", "Zoom Out").run();
    EXPECT_EQ(calls.list, (std::vector<std::string>{
                              "terminate",
                              "web reload",
                              "zoom " + std::to_string(static_cast<int>(Change::actualSize)),
                              "zoom " + std::to_string(static_cast<int>(Change::zoomIn)),
                              "zoom " + std::to_string(static_cast<int>(Change::zoomIn)),
                              "zoom " + std::to_string(static_cast<int>(Change::zoomOut)),
                          }));
}

TEST_F(MainMenuTest, UnsetRoutinesDoNothing) {
    // The empty braces leave each routine an empty std::function, which throws
    // std::bad_function_call when called directly. The model's action table is unset as well, and
    // the loop also runs separators and editing items, so run() must cope with having nothing to
    // call.
    auto menus = MainMenu::menus(model, {});
    for (const auto& menu : menus)
        for (const auto& entry : menu.items)
            EXPECT_NO_THROW(entry.run()) << entry.title;
}

TEST(MenuAccelerators, StatusMenuOpenRowMatchesTheHotKeyModifiers) {
    AppModel model;
    // The first row is the one that opens the app, taken here from a fresh model.
    auto open = StatusMenu::entries(StatusMenu::situation(model), model).front();
    EXPECT_EQ(accelerator(open.keyEquivalent, open.modifiers), "<Control><Super>m");
}

} // namespace
