/*
 * Puts an icon with a menu in the desktop's tray by publishing a StatusNotifierItem object on
 * D-Bus. The object is exported once; showing the item takes a bus name and hands it to the
 * watcher, hiding gives the name back. The name and the watcher turn up in either order, so both
 * paths call registerWithWatcher(), which acts once everything it needs is there. Apart from that,
 * the code tracks whether a host is present to draw the item and tells the owner of changes. Hosts
 * read icon, status and tooltip through getProperty(), after signals that only say something
 * changed. Bus replies hold weak pointers, since they may outlive the item.
 */
#include "Platform/Linux/StatusNotifierItem.h"

#include "Platform/Log.h"

#include <array>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pelloro {

namespace {

// Must match the interface name in the XML below, since signals are emitted under this one.
constexpr const char* interfaceName = "org.kde.StatusNotifierItem";

// GDBus turns away calls and property reads that aren't declared here before they reach the
// handlers. A new method or property therefore needs an entry here and a branch in methodCall() or
// getProperty().
constexpr const char* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

constexpr const char* title = "Pelloro";
constexpr const char* itemId = "pelloro";

// The element type is spelled out because an empty array has no element to take it from. Each call
// makes a new floating value for its container or the bus to consume.
GVariant* emptyPixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// An icon name the app gives is a file name in the resources folder, never a path.
bool plainName(const std::string& name) {
    // "MenuBarIcon" passes; "../x" fails on its leading dot and "a/b" on the slash. "a..b" passes,
    // which without a slash is still one file name.
    if (name.empty() || name.front() == '.')
        return false;
    for (unsigned char c : name)
        if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// The picture as the item's pixmap wants it: ARGB, 32 bits a pixel, most significant byte first.
std::optional<GVariant*> pixmapOf(const std::filesystem::path& file, int size) {
    Error error;
    // The picture is scaled to fit a square of size pixels with its proportions kept, so one side
    // may come out shorter. That is why width and height are read back below.
    const auto loaded =
        Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file_at_size(file.c_str(), size, size, error.out()));
    if (!loaded) {
        Log::app.notice("status icon " + file.string() + " not drawn: " + error.message());
        return std::nullopt;
    }
    // Gives pictures without transparency an opaque alpha channel, so the loop below can count on
    // four bytes a pixel. FALSE means no colour is turned transparent.
    const auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
        gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return std::nullopt;
    int width = gdk_pixbuf_get_width(pixbuf.get());
    int height = gdk_pixbuf_get_height(pixbuf.get());
    int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    std::vector<guint8> argb;
    argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, so each start is found by the stride and not by width times four.
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* rgba = row + static_cast<std::ptrdiff_t>(x) * 4;
            // Moves alpha from last to first: a pixel stored as 1, 2, 3, 255 goes out as 255, 1,
            // 2, 3.
            argb.insert(argb.end(), {rgba[3], rgba[0], rgba[1], rgba[2]});
        }
    }
    // Copies the bytes, so argb may go at return. The outer tuple then takes over the floating
    // array.
    auto bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    return g_variant_new("(ii@ay)", width, height, bytes);
}

// The picture of `name` at `size` pixels: the one drawn when the app was built, which a PNG reader
// loads, else the resources folder's own SVG or PNG, drawn at that size here. Hosts that read the icon
// from the theme path find those.
std::optional<std::filesystem::path> pictureOf(const std::filesystem::path& resources,
                                               const std::string& name, int size) {
    // For "MenuBarIcon" at 22 this tries pictures/MenuBarIcon/22.png, then MenuBarIcon.svg, then
    // MenuBarIcon.png. The error_code overload makes an unreadable path count as absent instead of
    // throwing.
    for (auto file : {resources / "pictures" / name / (std::to_string(size) + ".png"),
                      resources / (name + ".svg"), resources / (name + ".png")}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error))
            return file;
    }
    return std::nullopt;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection,
                                       std::optional<std::filesystem::path> resources)
    : connection_(Ref<GDBusConnection>::retain(connection)), resources_(std::move(resources)),
      busName_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"), iconName_("MenuBarIcon"),
      menu_(connection, menuPath) {
    // The handler is copied before the call, so it may replace or clear onMenuOpening while it
    // runs.
    menu_.onOpening = [this] {
        if (auto opening = onMenuOpening)
            opening();
    };
    // Without a bus the item is still a valid object: with no registration_, ownName() returns at
    // once and emit() drops its signals.
    if (!connection) {
        hasHost_ = false;
        return;
    }
    cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    node_.reset(g_dbus_node_info_new_for_xml(introspection, nullptr));
    // There is no setter because every property in the XML is read-only. The item itself is the
    // user data, which both handlers cast back.
    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::methodCall, &StatusNotifierItem::getProperty, nullptr, {}};
    Error error;
    registration_ = registerObject(connection_.get(), itemPath, node_->interfaces[0], &vtable, this, error);
    if (!registration_) {
        Log::app.notice(std::string("status item not published: ") + error.message());
        hasHost_ = false;
        return;
    }
    // A host that comes or goes later: only the watcher's own signals count.
    auto hostSignal = [this](const char* member, auto received) {
        return subscribe(connection_.get(), watcherName, watcherName, member, watcherPath,
                         [weak = weak_.get(), received](GVariant*) {
                             if (StatusNotifierItem* self = weak.get())
                                 received(*self);
                         });
    };
    hostRegistered_ =
        hostSignal("StatusNotifierHostRegistered", [](StatusNotifierItem& self) { self.setHost(true); });
    // Another host may still be there: ask.
    hostUnregistered_ =
        hostSignal("StatusNotifierHostUnregistered", [](StatusNotifierItem& self) { self.askForHost(); });
    watcherWatch_ =
        watchName(connection_.get(), watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                  weakly(weak_.get(),
                         [](StatusNotifierItem& self, GDBusConnection*, const char*, const char* owner) {
                             // A watcher that (re)appears knows nothing of us yet.
                             self.watcherOwner_ = owner;
                             // Calls go to this owner's unique name rather than the well-known
                             // one, so a late answer can be matched to the watcher that gave it.
                             self.registeredAs_.clear();
                             self.registerWithWatcher();
                             self.askForHost();
                         }),
                  weakly(weak_.get(), [](StatusNotifierItem& self, GDBusConnection*, const char*) {
                      self.watcherOwner_.clear();
                      // The item keeps its own bus name, so when a watcher returns it can be
                      // registered again straight away.
                      self.registeredAs_.clear();
                      self.setHost(false);
                  }));
    // setVisible() ignores a value that doesn't change, so an item that starts out visible has to
    // take its name here.
    if (visible_)
        ownName();
}

// Returns an item even when there is no session bus; it then reports no host. The item keeps its
// own reference to the connection, as the local one ends here.
std::unique_ptr<StatusNotifierItem>
StatusNotifierItem::onSessionBus(std::optional<std::filesystem::path> resources) {
    Error error;
    const auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus)
        Log::app.notice(std::string("no session bus, status item not shown: ") + error.message());
    return std::make_unique<StatusNotifierItem>(bus.get(), std::move(resources));
}

// Cancels calls still under way. The cancellable exists only when the item was given a connection.
StatusNotifierItem::~StatusNotifierItem() {
    if (cancellable_)
        g_cancellable_cancel(cancellable_.get());
}

void StatusNotifierItem::setVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    // Sent before the name is given up, so hosts learn of "Passive" while the item still stands
    // under the name they know.
    emit("NewStatus", g_variant_new("(s)", visible ? "Active" : "Passive"));
    if (visible) {
        ownName();
    } else {
        releaseName();
        registeredAs_.clear();
    }
}

void StatusNotifierItem::setIcon(std::string iconName, std::string accessibilityText) {
    // Compared before the moves below overwrite the old values. The signals carry no data, so the
    // fields must be in place before a host reads them back.
    bool newIcon = iconName != iconName_;
    bool newToolTip = accessibilityText != accessibilityText_;
    iconName_ = std::move(iconName);
    accessibilityText_ = std::move(accessibilityText);
    if (newIcon)
        emit("NewIcon", nullptr);
    if (newToolTip)
        emit("NewToolTip", nullptr);
}

void StatusNotifierItem::setMenu(std::vector<StatusItemRow> rows) {
    // The same rows serve hosts that draw the menu over D-Bus and popUpMenu(), which draws it
    // here.
    menu_.setRows(std::move(rows));
}

namespace {

GtkWidget* menuRow(const StatusItemRow& row) {
    if (row.kind == StatusItemRow::Kind::separator)
        return gtk_separator_menu_item_new();
    GtkWidget* widget = gtk_menu_item_new_with_label(row.title.c_str());
    // Only an enabled row of kind item can be clicked; rows of other kinds are shown greyed out,
    // whatever their enabled flag says.
    gtk_widget_set_sensitive(widget, row.kind == StatusItemRow::Kind::item && row.enabled);
    if (row.keyHint && !row.keyHint->key.empty()) {
        const auto& hint = *row.keyHint;
        const auto modifiers = static_cast<GdkModifierType>(
            (hint.ctrl ? GDK_CONTROL_MASK : 0) | (hint.alt ? GDK_MOD1_MASK : 0) |
            (hint.shift ? GDK_SHIFT_MASK : 0) | (hint.super ? GDK_SUPER_MASK : 0));
        // Uses the first character of the key only. The label merely displays the shortcut: no
        // accelerator group is involved, so pressing the keys does nothing through this menu.
        const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(hint.key.c_str()));
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), keyval, modifiers);
    }
    if (row.kind == StatusItemRow::Kind::item && row.enabled && row.run)
        connect(widget, "activate", widget, [run = row.run](GtkMenuItem*) { run(); });
    return widget;
}

} // namespace

void StatusNotifierItem::popUpMenu(int x, int y) {
    if (auto opening = onMenuOpening) {
        // The handler may refresh the rows, which are read only afterwards, or destroy the item,
        // in which case nothing more of it may be touched.
        const auto alive = weak_.get();
        opening();
        if (!alive)
            return;
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* root = display ? gdk_screen_get_root_window(gdk_display_get_default_screen(display)) : nullptr;
    if (!root)
        return; // no toolkit up to draw a menu with
    // Held in a member because the popup call returns at once, while the menu is still open.
    popup_.reset(gtk_menu_new());
    for (const auto& row : menu_.rows())
        gtk_menu_shell_append(GTK_MENU_SHELL(popup_.get()), menuRow(row));
    gtk_widget_show_all(popup_.get());

    // The menu grabs the pointer with the device and time of the event that opens it; the host's call
    // is no event of ours, so it stands in as a click at the point.
    const Owned<GdkEvent, gdk_event_free> trigger(gdk_event_new(GDK_BUTTON_PRESS));
    // Freeing the event drops a reference on its window, so it is given one of its own.
    trigger->button.window = GDK_WINDOW(g_object_ref(root));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.x_root = x;
    trigger->button.y_root = y;
    gdk_event_set_device(trigger.get(), gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    // The menu's top left corner goes to the point: for x 100 and y 20 it opens at (100, 20),
    // unless GTK moves it to fit the screen.
    const GdkRectangle point{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup_.get()), root, &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger.get());
}

// Does nothing while the name is already held or being asked for. With DO_NOT_QUEUE a taken name
// is reported lost at once instead of being waited for. Either outcome sets service_ and tries to
// register; with pid 1234 the wanted name is "org.kde.StatusNotifierItem-1234-1".
void StatusNotifierItem::ownName() {
    if (!registration_ || nameOwning_)
        return;
    nameOwning_ = pelloro::ownName(
        connection_.get(), busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        weakly(weak_.get(),
               [](StatusNotifierItem& self, GDBusConnection*, const char*) {
                   self.service_ = self.busName_;
                   self.registerWithWatcher();
               }),
        weakly(weak_.get(), [](StatusNotifierItem& self, GDBusConnection* connection, const char*) {
            // A closed connection also counts as losing the name, and it has no unique name worth
            // registering.
            if (!connection || g_dbus_connection_is_closed(connection))
                return;
            // Someone else holds our name (another copy in a sandbox with the same pid): the connection's
            // own name serves just as well, only hiding then rests on the Passive status alone.
            self.service_ = g_dbus_connection_get_unique_name(connection);
            self.registerWithWatcher();
        }));
}

void StatusNotifierItem::releaseName() {
    nameOwning_.reset();
    // With service_ empty, registerWithWatcher() does nothing until a name is taken again.
    service_.clear();
}

// Called when the name is settled and when a watcher appears; whichever comes last finds all four
// conditions met and sends the call.
void StatusNotifierItem::registerWithWatcher() {
    if (!registration_ || !visible_ || watcherOwner_.empty() || service_.empty())
        return;
    // The name is captured as it is now. If the item is hidden before the reply comes, service_ is
    // empty by then and the reply is ignored.
    const auto ready = onReady(
        weak_.get(), [service = service_](StatusNotifierItem& self, GObject* source, GAsyncResult* result) {
            Error error;
            const auto reply = Ref<GVariant>::adopt(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            if (!reply) {
                Log::app.notice(std::string("status item not registered: ") + error.message());
                return;
            }
            // Only a registration of the name we still stand under counts.
            if (self.visible_ && self.service_ == service)
                self.registeredAs_ = service;
        });
    g_dbus_connection_call(connection_.get(), watcherOwner_.c_str(), watcherPath, watcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", service_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), ready.callback,
                           ready.data);
}

// Reads the watcher's host property without blocking; the answer arrives through setHost(). The
// call demands a reply of type "(v)", so one of another shape lands in the error branch and the
// unpacking below needs no check.
void StatusNotifierItem::askForHost() {
    if (watcherOwner_.empty())
        return;
    const auto ready = onReady(weak_.get(), [owner = watcherOwner_](StatusNotifierItem& self, GObject* source,
                                                                    GAsyncResult* result) {
        Error error;
        const auto reply = Ref<GVariant>::adopt(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        // The answer of a watcher that has gone since says nothing.
        if (self.watcherOwner_ != owner)
            return;
        if (!reply) {
            // A watcher that can't say is taken at its word that it is there for a host.
            Log::app.info(std::string("tray host not known: ") + error.message());
            self.setHost(true);
            return;
        }
        GVariant* answer = nullptr;
        g_variant_get(reply.get(), "(v)", &answer);
        const auto value = Ref<GVariant>::adopt(answer);
        // Only a clear false counts as no host: a boolean true, or a value of some other type such
        // as a string, counts as present.
        self.setHost(!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) ||
                     g_variant_get_boolean(value.get()));
    });
    g_dbus_connection_call(
        connection_.get(), watcherOwner_.c_str(), watcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", watcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), ready.callback, ready.data);
}

// Tells the owner of changes only, so repeated answers are harmless. The handler is copied and
// called last, since it may destroy the item; callers must not touch the item after this either.
void StatusNotifierItem::setHost(bool present) {
    if (present == hasHost_)
        return;
    hasHost_ = present;
    if (auto changed = onHostChange)
        changed(present);
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
    if (!registration_) {
        // The bus call would have consumed the floating parameters; here a reference is taken and
        // let go at return instead, so callers needn't know which way it went.
        const auto dropped = Ref<GVariant>::retain(parameters);
        return;
    }
    // The null destination sends the signal to every listener rather than one host.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, itemPath, interfaceName, signal, parameters,
                                  nullptr);
}

GVariant* StatusNotifierItem::toolTip() const {
    // The fields are icon name, pictures, title and body text. The accessibility text goes in as
    // the title and the rest stays empty.
    return g_variant_new("(s@a(iiay)ss)", "", emptyPixmaps(), accessibilityText_.c_str(), "");
}

// Looks a name up once and keeps the result, including a failed one: a picture added or changed on
// disk later isn't noticed. Without a resources folder, with a refused name or with no file found,
// the result is the fallback icon name with no theme path and no pictures.
const StatusNotifierItem::Icon& StatusNotifierItem::iconFor(const std::string& name) {
    if (auto found = icons_.find(name); found != icons_.end())
        return found->second;
    Icon icon{fallbackIconName, "", {}};
    if (resources_ && plainName(name)) {
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        bool found = false;
        bool drawn = false;
        for (int size : pixmapSizes) {
            const auto file = pictureOf(*resources_, name, size);
            if (!file)
                continue;
            found = true;
            if (auto pixmap = pixmapOf(*file, size)) {
                g_variant_builder_add_value(&pixmaps, *pixmap);
                drawn = true;
            }
        }
        // A file that exists but can't be drawn still gives its name and folder, so a host that
        // loads icons itself can try. Only the pictures stay empty then.
        if (found) {
            icon.name = name;
            icon.themePath = resources_->string();
        }
        // The builder has to be either ended or cleared, or what it holds would leak.
        if (drawn)
            icon.pixmaps = Ref<GVariant>::retain(g_variant_builder_end(&pixmaps));
        else
            g_variant_builder_clear(&pixmaps);
    }
    if (!icon.pixmaps)
        icon.pixmaps = Ref<GVariant>::retain(emptyPixmaps());
    return icons_.emplace(name, icon).first->second;
}

// Picks the action first, answers the call, then runs the action from a local copy, which stays
// valid even if the item is destroyed meanwhile. GDBus has checked the arguments against the XML,
// so they are unpacked without a test.
void StatusNotifierItem::methodCall(GDBusConnection*, const char*, const char*, const char*,
                                    const char* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    std::string_view name = method;
    std::function<void()> then;
    if (name == "Activate") {
        then = self->onActivate;
    } else if (name == "ContextMenu") {
        // Hosts that cannot draw the dbusmenu themselves ask for the menu here, at a point on the screen.
        std::int32_t x = 0;
        std::int32_t y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        then = [weak = self->weak_.get(), x, y] {
            if (auto* item = weak.get())
                item->popUpMenu(x, y);
        };
    }
    // SecondaryActivate (a middle click) and Scroll mean nothing to this item.
    // Answer first: what the click starts may hide the item or end its life.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (then)
        then();
}

GVariant* StatusNotifierItem::getProperty(GDBusConnection*, const char*, const char*, const char*,
                                          const char* property, GError** error, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    std::string_view name = property;
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(itemId);
    if (name == "Title")
        return g_variant_new_string(title);
    if (name == "Status")
        return g_variant_new_string(self->visible_ ? "Active" : "Passive");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    // Name, theme path and pictures come from the same cached entry, so a host reading them one by
    // one gets a matching set.
    if (name == "IconName")
        return g_variant_new_string(self->iconFor(self->iconName_).name.c_str());
    if (name == "IconThemePath")
        return g_variant_new_string(self->iconFor(self->iconName_).themePath.c_str());
    if (name == "IconPixmap")
        return g_variant_ref(self->iconFor(self->iconName_).pixmaps.get());
    if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return emptyPixmaps();
    if (name == "ToolTip")
        return self->toolTip();
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(false);
    if (name == "Menu")
        return g_variant_new_object_path(menuPath);
    // Reached only by a property declared in the XML that has no branch above. Returning null
    // requires the error to be set.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
}

} // namespace pelloro
