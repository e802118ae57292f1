// The application's item in the desktop's status area (the tray) and the menu it pops up.
//
// The item is a small icon with an accessibility text. A plain click on it reaches `onActivate`; the
// menu is a flat list of rows the application hands over, and `onMenuOpening` runs right before the
// desktop shows it so the application can hand over fresh rows from its model first. Choosing a row
// runs that row's closure. A hidden item stays alive and keeps its icon and rows; showing it again
// brings it back as it was.
//
//   item.onActivate = [weak] { if (auto self = weak.lock()) self->togglePanel(); };
//   item.onMenuOpening = [&] { item.setMenu(StatusMenu::rows(model)); };
//   item.setIcon("MenuBarIcon", "Pelloro");
//   item.setVisible(model.showInMenuBar());
//
// Where the desktop has no status area the item is simply not seen; nothing here reports that as a
// failure, but `hasHost` and `onHostChange` tell the application, which can then say how else to
// reach it. Threading: main thread only; every callback arrives on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

// The key combination shown beside a menu row as a hint, with the modifiers as a Linux keyboard
// names them; the menu itself never listens for it.
struct KeyHint {
    // One character as typed ("m", ",", " " for Space), lower case for letters.
    std::string key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    bool operator==(const KeyHint&) const = default;
};

// One row of the status menu: a choosable item, a separator, or a note (a line of text that cannot be
// chosen, with an optional icon).
struct StatusItemRow {
    enum class Kind { item, separator, note };

    Kind kind = Kind::item;
    // The item's title or the note's text; empty for a separator.
    std::string title;
    // Whether choosing the item does anything; notes and separators are never enabled.
    bool enabled = false;
    std::optional<KeyHint> keyHint;
    // A note's icon: a desktop icon-theme name such as "network-offline-symbolic".
    std::optional<std::string> iconName;
    // What choosing an enabled item does; empty for separators and notes.
    std::function<void()> run;

    static StatusItemRow item(std::string title, std::function<void()> run,
                              std::optional<KeyHint> keyHint = std::nullopt, bool enabled = true);
    static StatusItemRow separator();
    static StatusItemRow note(std::string text, std::optional<std::string> iconName = std::nullopt);

    // Same kind, text, state, hint and icon: the row looks the same to the user, whatever its closure.
    bool looksLike(const StatusItemRow& other) const;
};

// True when both lists look the same row for row (closures are not compared).
bool sameLook(const std::vector<StatusItemRow>& a, const std::vector<StatusItemRow>& b);

class StatusItem {
public:
    virtual ~StatusItem() = default;

    // A hidden item is removed from the status area; its icon and rows are kept for when it returns.
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() const = 0;

    // `iconName` names an icon shipped in the resources folder ("MenuBarIcon" for MenuBarIcon.svg);
    // `accessibilityText` is what screen readers say and the tooltip shows.
    virtual void setIcon(std::string iconName, std::string accessibilityText) = 0;

    // Replaces the menu's rows. Rows that look the same as before only take the new closures, so the
    // desktop is not told of a change that is not one.
    virtual void setMenu(std::vector<StatusItemRow> rows) = 0;

    // Whether the desktop has a status area that shows items now. True until the desktop has been
    // asked, so a slow answer never reads as "none".
    virtual bool hasHost() const = 0;

    // A plain click on the item.
    std::function<void()> onActivate;
    // `hasHost` changed: a tray host appeared or went away.
    std::function<void(bool hasHost)> onHostChange;
    // The menu is about to open: the moment to call `setMenu` with rows read from the model.
    std::function<void()> onMenuOpening;
};

} // namespace pelloro
