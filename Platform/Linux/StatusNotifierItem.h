// The status item on Linux: a StatusNotifierItem on the session bus with its menu as a dbusmenu.
//
// The desktop's status area (the host) learns of the item through the org.kde.StatusNotifierWatcher
// service. The item owns the name "org.kde.StatusNotifierItem-PID-1", registers it with the watcher,
// and registers again whenever a watcher appears (a restarted panel forgets everything). A plain
// click arrives as Activate; the host draws the menu itself from the dbusmenu at /MenuBar, or, when it
// can't, asks through ContextMenu and the item pops the same rows up as a GTK menu at the given point.
//
// Hiding does two things because hosts differ in what they honour: the Status turns "Passive" (hosts
// that track the item by the connection hide passive items) and the well-known name is released
// (watchers that track the registered name drop the item when its owner goes). Showing again takes the
// name back, turns "Active" and registers anew.
//
// With no session bus, or no watcher on it, the item is simply not seen; nothing fails. Whether a host
// shows items is the watcher's IsStatusNotifierHostRegistered, followed through its
// StatusNotifierHostRegistered and StatusNotifierHostUnregistered signals; no watcher is no host.
//
//   auto item = StatusNotifierItem::onSessionBus(resourceFolder());
//   item->onActivate = [&] { panel.toggle(); };
//
// Threading: create, use and destroy on the main thread; D-Bus traffic is served on the thread-default
// main context that was current at creation.
#pragma once

#include "Platform/Linux/DBusMenu.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/StatusItem.h"

#include <array>
#include <filesystem>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class StatusNotifierItem final : public StatusItem {
public:
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";
    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    // Shown when the named icon is not among the resources.
    static constexpr const char* fallbackIconName = "mail-unread";
    // The sizes of the icon's pixmaps: tray hosts draw icons between 16 and 48 pixels, doubled on dense
    // screens, and pick the nearest. The bundle holds each drawn already (pictures/NAME/SIZE.png).
    static constexpr std::array<int, 6> pixmapSizes = {16, 22, 24, 32, 48, 64};

    // Publishes the item on `connection` (which it keeps a reference to); with no connection the item
    // keeps its state but nobody sees it. `resources` is where the icons are looked up.
    StatusNotifierItem(GDBusConnection* connection, std::optional<std::filesystem::path> resources);
    // On the session bus; when there is none, an item nobody sees.
    static std::unique_ptr<StatusNotifierItem> onSessionBus(std::optional<std::filesystem::path> resources);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    void setVisible(bool visible) override;
    bool visible() const override { return visible_; }
    bool hasHost() const override { return hasHost_; }
    void setIcon(std::string iconName, std::string accessibilityText) override;
    void setMenu(std::vector<StatusItemRow> rows) override;

    // The name the item registers with the watcher, e.g. "org.kde.StatusNotifierItem-4242-1".
    const std::string& busName() const { return busName_; }
    // The service name last accepted by a watcher; empty while not registered.
    const std::string& registeredAs() const { return registeredAs_; }

private:
    struct Icon {
        std::string name;
        std::string themePath;
        Ref<GVariant> pixmaps; // a(iiay)
    };

    static void methodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self);
    static GVariant* getProperty(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* property, GError** error, gpointer self);

    void popUpMenu(int x, int y);
    void ownName();
    void releaseName();
    void registerWithWatcher();
    void askForHost();
    void setHost(bool present);
    void emit(const char* signal, GVariant* parameters);
    GVariant* toolTip() const;
    const Icon& iconFor(const std::string& name);

    Ref<GDBusConnection> connection_;
    NodeInfoPtr node_;
    Ref<GCancellable> cancellable_;

    std::optional<std::filesystem::path> resources_;
    std::string busName_;
    std::string watcherOwner_;
    std::string registeredAs_;
    // The name to register: the well-known one once owned, the connection's own when it is taken.
    std::string service_;
    bool visible_ = true;
    bool hasHost_ = true;
    std::string iconName_;
    std::string accessibilityText_ = "Pelloro";
    std::map<std::string, Icon> icons_;
    DBusMenu menu_;
    // The menu popped up for ContextMenu, until the next one or the item's end.
    Owned<GtkWidget, gtk_widget_destroy> popup_;
    ObjectRegistration registration_;
    NameWatch watcherWatch_;
    SignalSubscription hostRegistered_;
    SignalSubscription hostUnregistered_;
    BusName nameOwning_;
    // Bus callbacks that arrive after the item is gone do nothing.
    WeakPtrFactory<StatusNotifierItem> weak_{this};
};

} // namespace pelloro
