// The status item's menu, published on D-Bus as a com.canonical.dbusmenu object for the desktop's
// status area to draw.
//
// The host reads the rows with GetLayout, announces an opening with AboutToShow and sends "clicked"
// events back. Every row gets an id that is never used again for another row, so a click the host
// sends for a menu it drew before the rows changed finds nothing instead of running the wrong
// command. The revision grows, and LayoutUpdated is sent, only when the rows look different.
//
//   DBusMenu menu(connection, "/MenuBar");
//   menu.onOpening = [&] { menu.setRows(StatusMenu::rows(model)); };
//
// Threading: create, use and destroy on the main thread; D-Bus calls are served on the thread-default
// main context that was current at creation.
#pragma once

#include "Platform/Linux/Ownership.h"
#include "Platform/StatusItem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelloro {

class DBusMenu {
public:
    // Publishes the menu at `objectPath` on `connection`; with no connection the menu exists but nobody
    // sees it.
    DBusMenu(GDBusConnection* connection, std::string objectPath);
    DBusMenu(const DBusMenu&) = delete;
    DBusMenu& operator=(const DBusMenu&) = delete;

    void setRows(std::vector<StatusItemRow> rows);
    const std::vector<StatusItemRow>& rows() const { return rows_; }
    std::uint32_t revision() const { return revision_; }
    const std::string& objectPath() const { return objectPath_; }

    // The menu is about to be shown (AboutToShow, or a host reading the whole layout).
    std::function<void()> onOpening;

    // The dbusmenu "shortcut" value for a hint: modifiers named Control, Alt, Shift, Super, then the key
    // as an X keysym name ("m", "comma", "space").
    static std::vector<std::string> shortcutParts(const KeyHint& hint);
    // A label as dbusmenu wants it: an underscore marks a mnemonic, so a literal one is doubled.
    static std::string escapeLabel(const std::string& text);

private:
    static void methodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self);
    static GVariant* getProperty(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* property, GError** error, gpointer self);

    // Runs `onOpening` once; true when the rows changed because of it. False too when the menu went
    // away during the callback.
    bool opening();
    // Index of the row with this id, or -1.
    int rowIndex(std::int32_t id) const;
    GVariant* layout(std::int32_t parentId, std::int32_t depth, const std::vector<std::string>& names) const;
    GVariant* properties(std::int32_t id, const std::vector<std::string>& names) const;
    // The closure to run for a "clicked" event on `id`; empty when the row cannot be chosen.
    std::function<void()> clickTarget(std::int32_t id) const;

    Ref<GDBusConnection> connection_;
    std::string objectPath_;
    NodeInfoPtr node_;
    std::vector<StatusItemRow> rows_;
    std::vector<std::int32_t> ids_;
    std::int32_t nextId_ = 1;
    std::uint32_t revision_ = 1;
    bool inOpening_ = false;
    ObjectRegistration registration_;
    // Tells a method call whether `onOpening` destroyed the menu.
    WeakPtrFactory<DBusMenu> weak_{this};
};

} // namespace pelloro
