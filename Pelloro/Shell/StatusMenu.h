// The status item's menu, as rows of plain values built from the app model.
//
// The menu is rebuilt every time it opens, so it always shows the model as it is then: the panel,
// full-screen and compose commands, an attention block only when something needs the user (an update
// ready, a copy outside Applications, a manual update, notifications off, offline), then Settings,
// About and Quit. The tray layer turns the rows into its own menu; everything it shows and what
// choosing a row does are decided here.
//
//   for (auto& entry : StatusMenu::entries(StatusMenu::situation(model), model))
//       tray.add(entry.title, entry.keyEquivalent, entry.modifiers, entry.run);
//
// Every `run` reaches the model's action table through the model when it runs, never through a copy
// taken when the menu was built, so a table installed later is the one that answers. The closures
// hold the model by reference: the model outlives every menu. Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "PelloroCore/Shortcut.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro::StatusMenu {

// The model state the menu depends on, read once per opening.
struct Situation {
    std::optional<Shortcut> openShortcut; // the panel's shortcut
    bool notificationsOff = false;        // permission is not `allowed`
    bool isOffline = false;
    bool inFullScreen = false;
    bool updateReady = false;
    bool outsideApplications = false;
    bool manualUpdate = false; // a manual update waits and the copy is in Applications

    friend bool operator==(const Situation&, const Situation&) = default;
};

// One row of the menu.
struct Entry {
    enum class Kind { item, separator, note };

    Kind kind = Kind::item;
    std::string title;                 // the item's title or the note's text; empty for a separator
    std::optional<std::string> symbol; // the symbol shown beside a note; none for items
    std::string keyEquivalent;         // empty for none
    Shortcut::Modifiers modifiers = Shortcut::Modifiers::command; // command when nothing else is set
    std::function<void()> run = [] {};                            // does nothing for separators and notes
    // The key is the global shortcut (command is Super there), not a key of the app's windows (command
    // is Ctrl there, as in MenuItem.h).
    bool global = false;
};

// The symbol beside the offline note.
inline constexpr std::string_view offlineSymbol = "wifi.slash";

Situation situation(const AppModel& model);

std::vector<Entry> entries(const Situation& situation, AppModel& model);

// The key a menu shows for a shortcut: the key's name when it is one character (in lower case, so
// "m" or "⇥"), a single space for Space, else none (function keys and keys without a name).
std::optional<std::string> keyEquivalent(Shortcut shortcut);

} // namespace pelloro::StatusMenu
