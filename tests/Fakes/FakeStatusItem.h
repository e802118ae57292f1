// A status item for app tests: it keeps what the app set and lets a test click it, open its menu and
// choose rows the way a desktop would.
//
//   FakeStatusItem item;
//   delegate.setUp(item);
//   item.click();                        // a plain click
//   auto rows = item.openMenu();         // onMenuOpening, then the rows as shown
//   item.choose("Settings…");
#pragma once

#include "Platform/StatusItem.h"

#include <string>
#include <vector>

namespace pelloro {

class FakeStatusItem final : public StatusItem {
public:
    void setVisible(bool visible) override { visible_ = visible; }
    bool visible() const override { return visible_; }
    bool hasHost() const override { return host_; }
    // The desktop's tray host appears or goes away; onHostChange runs only on a change.
    void setHost(bool host) {
        if (host == host_)
            return;
        host_ = host;
        if (auto changed = onHostChange)
            changed(host);
    }
    void setIcon(std::string iconName, std::string accessibilityText) override;
    void setMenu(std::vector<StatusItemRow> rows) override;

    const std::string& iconName() const { return iconName_; }
    const std::string& accessibilityText() const { return accessibilityText_; }
    const std::vector<StatusItemRow>& rows() const { return rows_; }
    // How often the rows changed in a way the user could see.
    int menuChanges() const { return menuChanges_; }

    // A plain click: runs onActivate.
    void click();
    // The desktop opens the menu: onMenuOpening runs first, then the rows are what is shown.
    const std::vector<StatusItemRow>& openMenu();
    // The titles of the rows, "-" for a separator, as a short way to compare whole menus.
    std::vector<std::string> titles() const;
    // Chooses the first row with this title; false when there is none or it cannot be chosen (a note,
    // a disabled item), in which case nothing runs.
    bool choose(const std::string& title);

private:
    bool visible_ = true;
    bool host_ = true;
    std::string iconName_;
    std::string accessibilityText_;
    std::vector<StatusItemRow> rows_;
    int menuChanges_ = 0;
};

} // namespace pelloro
