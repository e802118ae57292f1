// The status item as a tray host sees it: registration with a watcher, the item's properties and
// methods, and the dbusmenu's layout, events and updates, all over a private session bus.
#include "Platform/Linux/DBusMenu.h"
#include "Platform/Linux/StatusNotifierItem.h"
#include "Platform/ResourceFolder.h"
#include "Support/BuildFolder.h"
#include "Support/GtkTestSupport.h"
#include "Support/MainLoop.h"
#include "Support/PrivateBus.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {
namespace {

// Plays the tray's side against a StatusNotifierItem over a private bus and checks what a host
// would read, call and be told. In the bus fixture the item has one connection, Client calls it
// from another and FakeWatcher takes registrations on a third, yet all of them are served by this
// thread's main context. Waiting therefore means turning that context, and to show that a signal
// did not come, the tests make a round trip or call settle() first. Later tests pop the menu up in
// GTK, compare rows and key hints directly, and look for the resource folder in a temporary tree.
const std::filesystem::path resources = std::filesystem::path(PELLORO_SOURCE_DIR) / "Resources";

// Turns the main context until nothing is pending, to let signals that would be wrong arrive.
void settle() {
    // FALSE makes each turn return without blocking, so the loop ends once nothing is ready. It
    // does not wait for a message still on its way through the bus, which is why tests often make
    // a round trip before they settle.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

using Variant = Ref<GVariant>;

// g_variant_get_child_value() returns a reference that the caller owns, so it is adopted rather
// than retained; retaining would leak one. The index must be below the number of children.
Variant child(const Variant& value, std::size_t index) {
    return Variant::adopt(g_variant_get_child_value(value.get(), index));
}

struct Reply {
    Variant value;
    std::string error; // the D-Bus error name, empty on success
};

// A bus client that calls methods the way a host does, without blocking the context the item
// answers on.
class Client {
public:
    explicit Client(const PrivateBus& bus) : connection_(bus.connect()) {}
    // The subscriptions end while their connection is still open. Left to the members' own
    // destruction, they would go only after the close below.
    ~Client() {
        subscriptions_.clear();
        if (connection_)
            g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }
    // A copy would share the connection and close it a second time.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Reply call(const std::string& destination, const char* path, const char* interface, const char* method,
               GVariant* parameters = nullptr) {
        Reply reply;
        reply.value =
            callAndWait(connection_.get(), destination, path, interface, method, parameters, &reply.error);
        return reply;
    }

    // Get answers with a one-field tuple that holds a boxed value: child 0 is the box, and
    // g_variant_get_variant() takes the value out. An error is recorded as a failure under the
    // property's name.
    Variant property(const std::string& destination, const char* path, const char* interface,
                     const char* name) {
        auto reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", interface, name));
        EXPECT_EQ(reply.error, "") << name;
        if (!reply.value)
            return Variant();
        return Variant::adopt(g_variant_get_variant(child(reply.value, 0).get()));
    }

    // Accepts object paths as well as strings, since g_variant_get_string() reads both. A missing
    // value or one of another type gives an empty string.
    std::string stringProperty(const std::string& destination, const char* name) {
        auto value = property(destination, StatusNotifierItem::itemPath, "org.kde.StatusNotifierItem", name);
        return value && (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                         g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))
                   ? g_variant_get_string(value.get(), nullptr)
                   : "";
    }

    // The bus itself answers this call, so it works for names that nobody owns and also serves
    // record() as a plain round trip.
    bool nameHasOwner(const char* name) {
        auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", g_variant_new("(s)", name));
        // g_variant_get() writes a gboolean, which is an int; given the address of a bool it would
        // write past its end.
        gboolean owned = FALSE;
        if (reply.value)
            g_variant_get(reply.value.get(), "(b)", &owned);
        return owned;
    }

    // Records every emission of `signal` from `interface` by `sender`, with its arguments.
    std::shared_ptr<std::vector<Variant>> record(const std::string& sender, const char* interface,
                                                 const char* signal) {
        // Shared by the caller and the subscription's callback, so the list stays valid whichever
        // of them ends first.
        auto seen = std::make_shared<std::vector<Variant>>();
        // The arguments are only lent for the length of the callback, so each emission is kept
        // with a reference of its own.
        subscriptions_.push_back(
            subscribe(connection_.get(), sender.c_str(), interface, signal, nullptr,
                      [seen](GVariant* parameters) { seen->push_back(Variant::retain(parameters)); }));
        // The bus takes the match rule in order with our calls: once a call has come back, it is in place.
        nameHasOwner("org.freedesktop.DBus");
        return seen;
    }

private:
    Ref<GDBusConnection> connection_;
    std::vector<SignalSubscription> subscriptions_;
};

// A stand-in for the desktop's StatusNotifierWatcher: it records who registers and, like real
// watchers, notices when a registered name loses its owner, answers whether a host is registered and
// signals when one comes or goes. A watcher comes with its panel's host unless told otherwise.
class FakeWatcher {
public:
    // `service` is the name the caller passes, `sender` the unique name the bus puts on the
    // message. The item passes its well-known name, so for it the two differ.
    struct Registration {
        std::string service;
        std::string sender;
    };

    explicit FakeWatcher(const PrivateBus& bus, bool host = true) : connection_(bus.connect()), host_(host) {
        static const char* xml = R"xml(<node>
          <interface name="org.kde.StatusNotifierWatcher">
            <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
            <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
            <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
            <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
            <property name="ProtocolVersion" type="i" access="read"/>
            <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
            <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
            <signal name="StatusNotifierHostRegistered"/>
            <signal name="StatusNotifierHostUnregistered"/>
          </interface>
        </node>)xml";
        if (!connection_) {
            // GoogleTest's ASSERT macros cannot be used in a constructor, so the failure is
            // recorded and the watcher stays unregistered.
            ADD_FAILURE() << "the fake watcher cannot reach the bus";
            return;
        }
        // Kept as a member because it owns the interface description that the registration below
        // is given.
        node_.reset(g_dbus_node_info_new_for_xml(xml, nullptr));
        static const GDBusInterfaceVTable vtable = {
            &FakeWatcher::methodCall, &FakeWatcher::getProperty, nullptr, {}};
        Error error;
        registration_ = registerObject(connection_.get(), StatusNotifierItem::watcherPath,
                                       node_->interfaces[0], &vtable, this, error);
        // The object is registered before the name is requested. A client that reacts to the
        // name's appearance can then call it at once; in the other order an early call could find
        // no object.
        owning_ = ownName(connection_.get(), StatusNotifierItem::watcherName, G_BUS_NAME_OWNER_FLAGS_NONE,
                          [this](GDBusConnection*, const char*) { owned_ = true; }, {});
        // The name is granted asynchronously, so the constructor turns the loop until the callback
        // has run. Once it returns without a failure, the watcher can be found on the bus.
        EXPECT_TRUE(runUntil([this] { return owned_; })) << "the fake watcher never got its name";
    }
    // Undoes the constructor's steps in reverse order: name, object, connection. The watches go
    // first, because their callbacks write into this object. The closing settle() runs what these
    // steps left pending on the main context.
    ~FakeWatcher() {
        watches_.clear();
        owning_.reset();
        registration_.reset();
        if (connection_)
            g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        settle();
    }
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    // Grows with each registration and is not shortened when a name loses its owner, so a test can
    // count: an item shown, hidden and shown again leaves two entries.
    std::vector<Registration> registrations;
    // Names in the order their loss was noticed. Their entries in `registrations` stay.
    std::vector<std::string> unregistered;

    // The panel's host registers with the watcher or goes away.
    void setHost(bool host) {
        // The property changes before the signal goes out, so a client that answers the signal by
        // reading IsStatusNotifierHostRegistered gets the new value. The signal is sent even when
        // the value was the same before.
        host_ = host;
        g_dbus_connection_emit_signal(
            connection_.get(), nullptr, StatusNotifierItem::watcherPath, StatusNotifierItem::watcherName,
            host ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr, nullptr);
    }

private:
    static GVariant* getProperty(GDBusConnection*, const char*, const char*, const char*,
                                 const char* property, GError** error, gpointer data) {
        // The pointer given at registration, which is this watcher. GDBus takes plain functions,
        // hence the static method and the cast.
        auto* self = static_cast<FakeWatcher*>(data);
        const std::string_view name(property);
        if (name == "IsStatusNotifierHostRegistered")
            return g_variant_new_boolean(self->host_);
        if (name == "ProtocolVersion")
            return g_variant_new_int32(0);
        if (name == "RegisteredStatusNotifierItems") {
            // Borrowed pointers are enough, as g_variant_new_strv() copies the strings. It is
            // given the length, so the list needs no closing null pointer and may be empty.
            std::vector<const char*> services;
            for (const auto& registration : self->registrations)
                services.push_back(registration.service.c_str());
            return g_variant_new_strv(services.data(), static_cast<gssize>(services.size()));
        }
        // A property getter that returns null has to set the error, which GDBus then sends to the
        // caller.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
        return nullptr;
    }

    static void methodCall(GDBusConnection* connection, const char* sender, const char*, const char*,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer data) {
        auto* self = static_cast<FakeWatcher*>(data);
        if (std::string_view(method) == "RegisterStatusNotifierItem") {
            // "&s" lends the string from `parameters`, so it is copied into the registration.
            const char* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            self->registrations.push_back({service, sender});
            // The empty callback is for the name's appearance, which is of no interest here; the
            // other one runs when the owner is lost. The watch is kept in watches_, which the
            // destructor clears before anything else.
            self->watches_.push_back(watchName(
                connection, service, G_BUS_NAME_WATCHER_FLAGS_NONE, {},
                [self](GDBusConnection*, const char* name) { self->unregistered.emplace_back(name); }));
        }
        // Answers both methods, neither of which returns anything. Without an answer the caller
        // would wait until its call timed out. A host that registers this way is not noted: host_
        // changes through setHost().
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    Ref<GDBusConnection> connection_;
    NodeInfoPtr node_;
    ObjectRegistration registration_;
    BusName owning_;
    bool owned_ = false;
    bool host_ = true;
    std::vector<NameWatch> watches_;
};

// The defaults are the values dbusmenu gives a property that a layout leaves out, so readRow()
// overwrites only what it finds. A plain row may come without a type or an enabled state and still
// reads as "standard" and enabled.
struct Row {
    std::int32_t id = 0;
    std::string type = "standard";
    std::string label;
    bool enabled = true;
    std::string iconName;
    std::vector<std::vector<std::string>> shortcut;
};

struct Layout {
    // Copied from the reply, so that a test can compare it with the revision named in a
    // LayoutUpdated signal.
    std::uint32_t revision = 0;
    std::string childrenDisplay;
    std::vector<Row> rows;
};

// Turns one node, made of id, properties and children, into a Row. The children are unpacked but
// not read, so a submenu below a row would go unnoticed.
Row readRow(GVariant* node) {
    Row row;
    GVariant* rawProperties = nullptr;
    GVariant* rawChildren = nullptr;
    // The "@" formats hand out references that the caller owns, which is why both are adopted
    // right away. The id is copied into the row.
    g_variant_get(node, "(i@a{sv}@av)", &row.id, &rawProperties, &rawChildren);
    const auto properties = Variant::adopt(rawProperties);
    const auto children = Variant::adopt(rawChildren);
    const char* text = nullptr;
    // "&s" lends the text from the properties, and the assignment copies it. On a failed lookup
    // `text` keeps its old value, so it is used only when the lookup succeeded.
    if (g_variant_lookup(properties.get(), "type", "&s", &text))
        row.type = text;
    if (g_variant_lookup(properties.get(), "label", "&s", &text))
        row.label = text;
    if (g_variant_lookup(properties.get(), "icon-name", "&s", &text))
        row.iconName = text;
    // A gboolean rather than row.enabled itself, because the lookup writes an int.
    gboolean enabled = TRUE;
    if (g_variant_lookup(properties.get(), "enabled", "b", &enabled))
        row.enabled = enabled;
    // The shortcut is a list of key presses, each a list of names: Ctrl+Super+M arrives as one
    // press of "Control", "Super" and "m". Without the property the lookup gives null and the list
    // stays empty.
    if (const auto shortcut =
            Variant::adopt(g_variant_lookup_value(properties.get(), "shortcut", G_VARIANT_TYPE("aas")))) {
        for (gsize i = 0; i < g_variant_n_children(shortcut.get()); ++i) {
            const auto keys = child(shortcut, i);
            // Only the array of pointers is freed here; the strings belong to `keys`, which is
            // declared first and so outlives it. The array ends with a null pointer, which stops
            // the loop below.
            const GFreePtr<const gchar*> parts(g_variant_get_strv(keys.get(), nullptr));
            row.shortcut.emplace_back();
            for (const gchar** part = parts.get(); *part; ++part)
                row.shortcut.back().emplace_back(*part);
        }
    }
    return row;
}

// Gives the client and the item separate connections, so that calls cross the bus as they do from
// a host. A test makes the watcher and the item itself, because several tests depend on which of
// them comes first.
class StatusItemOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        bus_ = PrivateBus::start(why);
        if (!bus_)
            GTEST_SKIP() << why;
        client_ = std::make_unique<Client>(*bus_);
        itemBus_ = bus_->connect();
        ASSERT_TRUE(itemBus_);
        // The unique name lasts as long as the connection does, while the item's well-known name
        // is given up when it hides.
        itemConnection_ = g_dbus_connection_get_unique_name(itemBus_.get());
    }
    void TearDown() override {
        // The item goes before its connection and everything on the bus before the bus itself.
        // TearDown also runs after a skip in SetUp, when the item's connection may be null.
        item_.reset();
        watcher_.reset();
        client_.reset();
        if (itemBus_)
            g_dbus_connection_close_sync(itemBus_.get(), nullptr, nullptr);
        itemBus_.reset();
        settle();
        bus_.reset();
    }

    // The fixture owns the item, so the reference is good until item_ is reset or replaced. It
    // already has an icon and a title when a host first reads it.
    StatusNotifierItem& makeItem() {
        item_ = std::make_unique<StatusNotifierItem>(itemBus_.get(), resources);
        item_->setIcon("MenuBarIcon", "Pelloro");
        return *item_;
    }
    // Waits for both ends, since the watcher can have recorded the call before the item has read
    // the answer. `count` is the total since this watcher was made: after hiding and showing again
    // it has to be 2.
    bool registeredWith(const FakeWatcher& watcher, std::size_t count = 1) {
        return runUntil([&] { return watcher.registrations.size() >= count && item_->registeredAs() != ""; });
    }
    // Calls go to the item's connection: its well-known name comes and goes with its visibility.
    std::string itemString(const char* name) { return client_->stringProperty(itemConnection_, name); }
    Variant itemProperty(const char* name) {
        return client_->property(itemConnection_, StatusNotifierItem::itemPath, "org.kde.StatusNotifierItem",
                                 name);
    }
    Reply callItem(const char* method, GVariant* parameters) {
        return client_->call(itemConnection_, StatusNotifierItem::itemPath, "org.kde.StatusNotifierItem",
                             method, parameters);
    }
    Reply callMenu(const char* method, GVariant* parameters) {
        return client_->call(itemConnection_, StatusNotifierItem::menuPath, "com.canonical.dbusmenu", method,
                             parameters);
    }
    // Asks for the root, id 0, with depth -1 for the whole tree and an empty list of names for all
    // properties. On an error it records a failure and returns an empty layout, so tests check the
    // number of rows before they index them.
    Layout layout() {
        auto reply = callMenu("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        Layout result;
        EXPECT_EQ(reply.error, "");
        if (!reply.value)
            return result;
        GVariant* rawRoot = nullptr;
        // The reply is the revision followed by the root node. The root's own fields are then
        // taken by position: 1 for its properties, 2 for its children.
        g_variant_get(reply.value.get(), "(u@(ia{sv}av))", &result.revision, &rawRoot);
        const auto root = Variant::adopt(rawRoot);
        const auto properties = child(root, 1);
        const char* display = nullptr;
        if (g_variant_lookup(properties.get(), "children-display", "&s", &display))
            result.childrenDisplay = display;
        const auto children = child(root, 2);
        // Each child is boxed in a variant and has to be taken out before readRow() can unpack it.
        // The temporaries live to the end of the statement, which is long enough because Row holds
        // copies.
        for (gsize i = 0; i < g_variant_n_children(children.get()); ++i)
            result.rows.push_back(
                readRow(Variant::adopt(g_variant_get_variant(child(children, i).get())).get()));
        return result;
    }
    // Sends one event as a host does. The data and the timestamp have to be there for the
    // signature but are left at 0.
    Reply click(std::int32_t id, const char* event = "clicked") {
        return callMenu("Event", g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u));
    }

    std::unique_ptr<PrivateBus> bus_;
    Ref<GDBusConnection> itemBus_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<FakeWatcher> watcher_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::string itemConnection_;
};

// The watcher is there before the item here; RegistersAgainWhenAWatcherAppears covers the other
// order.
TEST_F(StatusItemOnBus, RegistersItsWellKnownNameWithTheWatcher) {
    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    auto& item = makeItem();
    EXPECT_EQ(item.busName(), "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1");
    ASSERT_TRUE(registeredWith(*watcher_));
    EXPECT_EQ(watcher_->registrations.front().service, item.busName());
    // The call comes from the item's own connection, although it names the well-known name.
    EXPECT_EQ(watcher_->registrations.front().sender, itemConnection_);
    EXPECT_EQ(item.registeredAs(), item.busName());
}

TEST_F(StatusItemOnBus, PublishesWhatAHostDraws) {
    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    makeItem();
    ASSERT_TRUE(registeredWith(*watcher_));

    EXPECT_EQ(itemString("Title"), "Pelloro");
    EXPECT_EQ(itemString("Category"), "ApplicationStatus");
    EXPECT_EQ(itemString("Status"), "Active");
    EXPECT_EQ(itemString("Menu"), "/MenuBar");
    EXPECT_EQ(itemString("IconName"), "MenuBarIcon");
    EXPECT_EQ(itemString("IconThemePath"), resources.string());
    auto isMenu = itemProperty("ItemIsMenu");
    ASSERT_TRUE(isMenu);
    EXPECT_FALSE(g_variant_get_boolean(isMenu.get()))
        << "a plain click must reach Activate, not open the menu";

    auto toolTip = itemProperty("ToolTip");
    ASSERT_TRUE(toolTip);
    const char* toolTipTitle = nullptr;
    // A null address skips a field, so only the title is taken out, the third of the four. It
    // points into `toolTip`, which must stay alive while it is read.
    g_variant_get(toolTip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &toolTipTitle, nullptr);
    EXPECT_STREQ(toolTipTitle, "Pelloro");

    // Hosts that cannot read the icon from the theme path fall back to the drawn pixmaps.
    auto pixmaps = itemProperty("IconPixmap");
    ASSERT_TRUE(pixmaps);
    // Without this an empty list would pass through the loop with nothing checked.
    ASSERT_GT(g_variant_n_children(pixmaps.get()), 0u);
    bool anyInk = false;
    for (gsize i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
        gint32 width = 0;
        gint32 height = 0;
        GVariant* rawBytes = nullptr;
        g_variant_get_child(pixmaps.get(), i, "(ii@ay)", &width, &height, &rawBytes);
        const auto bytes = Variant::adopt(rawBytes);
        gsize size = 0;
        // The bytes are lent by `bytes` and not copied. An element size of 1 makes `size` a count
        // of bytes.
        auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
        // Four bytes a pixel with no padding between rows: a pixmap of 24 by 24 has 24 * 24 * 4 =
        // 2304 bytes.
        EXPECT_EQ(size, static_cast<gsize>(width) * static_cast<gsize>(height) * 4) << width << "x" << height;
        // Steps over whole pixels. Writing p + 3 < size also keeps an empty array out, where size
        // - 3 would wrap round to a huge number.
        for (gsize p = 0; p + 3 < size; p += 4)
            anyInk = anyInk || data[p] != 0; // the first byte of each pixel is its alpha
    }
    EXPECT_TRUE(anyInk) << "the icon drew nothing visible";
}

// The bundle's pixmaps are drawn when the app is built, so that the app reads PNGs and loads no SVG
// renderer: every size is there, and each is what drawing the SVG at that size gives.
TEST_F(StatusItemOnBus, PixmapsDrawnAtBuildTimeMatchTheSvgAtEverySize) {
    const auto built = pelloro::buildFolder();
    ASSERT_TRUE(std::filesystem::is_directory(built / "pictures")) << "build the PelloroPictures target";
    // Made directly, since makeItem() would use the source folder. No watcher is needed: the
    // properties are read from the item's connection.
    item_ = std::make_unique<StatusNotifierItem>(itemBus_.get(), built);
    for (const char* name : {"MenuBarIcon", "MenuBarIconNew"}) {
        SCOPED_TRACE(name);
        item_->setIcon(name, "Pelloro");
        EXPECT_EQ(itemString("IconName"), name);
        auto pixmaps = itemProperty("IconPixmap");
        ASSERT_TRUE(pixmaps);
        // The loop pairs pixmap i with pixmapSizes[i], so the number has to match first, and the
        // order of the sizes is part of what is checked.
        ASSERT_EQ(g_variant_n_children(pixmaps.get()), StatusNotifierItem::pixmapSizes.size());
        for (gsize i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
            const int size = StatusNotifierItem::pixmapSizes[i];
            gint32 width = 0, height = 0;
            GVariant* rawBytes = nullptr;
            g_variant_get_child(pixmaps.get(), i, "(ii@ay)", &width, &height, &rawBytes);
            const auto bytes = Variant::adopt(rawBytes);
            ASSERT_EQ(width, size);
            ASSERT_EQ(height, size);
            gsize length = 0;
            auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes.get(), &length, 1));
            ASSERT_EQ(length, static_cast<gsize>(size * size * 4));

            Error error;
            // The reference picture, drawn from the source tree's SVG at this very size while the
            // test runs.
            const auto svg = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file_at_size(
                (resources / (std::string(name) + ".svg")).c_str(), size, size, error.out()));
            ASSERT_TRUE(svg) << error.message();
            // The x * 4 step and the reading of rgba[3] below depend on there being an alpha
            // channel.
            ASSERT_EQ(gdk_pixbuf_get_n_channels(svg.get()), 4);
            int worst = 0, ink = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    // GdkPixbuf may pad its rows, so a row starts at y times the row stride. The
                    // item's rows follow each other directly, so there the pixel is number y *
                    // size + x.
                    const guint8* rgba =
                        gdk_pixbuf_read_pixels(svg.get()) + y * gdk_pixbuf_get_rowstride(svg.get()) + x * 4;
                    const guint8* ours = argb + (y * size + x) * 4;
                    // Counts the pixels that are more than half opaque, so that two blank
                    // pictures, which would match perfectly, still fail.
                    ink += ours[0] > 128;
                    // Colour matters only where there is some ink.
                    const int alpha = std::abs(ours[0] - rgba[3]);
                    const int colour =
                        rgba[3] == 0 ? 0
                                     : std::max({std::abs(ours[1] - rgba[0]), std::abs(ours[2] - rgba[1]),
                                                 std::abs(ours[3] - rgba[2])});
                    // A colour difference counts in proportion to the reference's alpha: 40 at
                    // alpha 51 counts as 40 * 51 / 255 = 8 and fails the limit of 2, while 40 at
                    // alpha 12 comes to 1 and passes.
                    worst = std::max({worst, alpha, colour * rgba[3] / 255});
                }
            EXPECT_LE(worst, 2) << size << " pixels: the largest difference in any channel";
            EXPECT_GT(ink, 0) << size << " pixels: nothing drawn even half opaque";
        }
    }
}

TEST_F(StatusItemOnBus, NewMailSwapsTheIconAndItsText) {
    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    auto& item = makeItem();
    ASSERT_TRUE(registeredWith(*watcher_));
    // Recording starts after makeItem() has set the first icon, so that change is not among those
    // counted below.
    auto newIcon = client_->record(itemConnection_, "org.kde.StatusNotifierItem", "NewIcon");
    auto newToolTip = client_->record(itemConnection_, "org.kde.StatusNotifierItem", "NewToolTip");

    item.setIcon("MenuBarIconNew", "Pelloro, new mail");
    ASSERT_TRUE(runUntil([&] { return !newIcon->empty() && !newToolTip->empty(); }));
    EXPECT_EQ(itemString("IconName"), "MenuBarIconNew");
    auto toolTip = itemProperty("ToolTip");
    const char* text = nullptr;
    g_variant_get(toolTip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &text, nullptr);
    EXPECT_STREQ(text, "Pelloro, new mail");

    // Setting the same again is no news to the host.
    item.setIcon("MenuBarIconNew", "Pelloro, new mail");
    settle();
    itemString("IconName"); // a round trip, so a stray signal would have arrived by now
    // Still 1 from the real change; a signal for the repeated call would have made it 2.
    EXPECT_EQ(newIcon->size(), 1u);
    EXPECT_EQ(newToolTip->size(), 1u);
}

TEST_F(StatusItemOnBus, IconsOutsideTheResourcesFallBackToTheThemeIcon) {
    auto& item = makeItem();
    // "../Resources/MenuBarIcon" leads back to an icon that does exist, so a mere look whether the
    // file is there would accept it. The item must turn the name itself down.
    for (const char* name : {"NoSuchIcon", "../Resources/MenuBarIcon", "/etc/passwd", ".hidden"}) {
        item.setIcon(name, "Pelloro");
        EXPECT_EQ(itemString("IconName"), StatusNotifierItem::fallbackIconName) << name;
        // With no folder named, the host looks the fallback up in its own icon theme.
        EXPECT_EQ(itemString("IconThemePath"), "") << name;
    }
}

TEST_F(StatusItemOnBus, APlainClickReachesOnActivateAndNothingElse) {
    auto& item = makeItem();
    int activations = 0;
    int openings = 0;
    item.onActivate = [&] { ++activations; };
    item.onMenuOpening = [&] { ++openings; };

    EXPECT_EQ(callItem("Activate", g_variant_new("(ii)", 10, 20)).error, "");
    EXPECT_EQ(activations, 1);
    // A middle click and the wheel are answered without an error, because a host may send them,
    // but they run neither callback.
    EXPECT_EQ(callItem("SecondaryActivate", g_variant_new("(ii)", 10, 20)).error, "");
    EXPECT_EQ(callItem("Scroll", g_variant_new("(is)", 120, "vertical")).error, "");
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(openings, 0);
    // A host that cannot draw the menu itself asks through ContextMenu; the rows get fresh for it.
    EXPECT_EQ(callItem("ContextMenu", g_variant_new("(ii)", 10, 20)).error, "");
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(StatusItemOnBus, ActivateMayDestroyTheItem) {
    auto& item = makeItem();
    // The item is destroyed inside its own handler, while the call is still being answered, and
    // the answer must still go out. From here on `item` refers to nothing, so the check below
    // looks at item_.
    item.onActivate = [&] { item_.reset(); };
    EXPECT_EQ(callItem("Activate", g_variant_new("(ii)", 0, 0)).error, "");
    EXPECT_EQ(item_, nullptr);
}

// Nine rows whose actions write a word into `ran`, which they hold by reference, so it must
// outlive the clicks. The tests rely on the positions: 2 and 6 are separators, 4 is the note, 5
// the disabled item and 7 the settings.
std::vector<StatusItemRow> sampleRows(std::vector<std::string>& ran) {
    return {
        StatusItemRow::item(
            "Open Pelloro", [&] { ran.push_back("open"); }, KeyHint{.key = "m", .ctrl = true, .super = true}),
        StatusItemRow::item(
            "Enter Full Screen", [&] { ran.push_back("full screen"); },
            KeyHint{.key = "f", .ctrl = true, .super = true}),
        StatusItemRow::separator(),
        StatusItemRow::item("Turn On Notifications…", [&] { ran.push_back("notifications"); }),
        StatusItemRow::note("Offline. Pelloro shows the mail it kept and catches up when you’re back.",
                            "network-offline-symbolic"),
        StatusItemRow::item(
            "Not now", [&] { ran.push_back("disabled"); }, std::nullopt, false),
        StatusItemRow::separator(),
        StatusItemRow::item(
            "Settings…", [&] { ran.push_back("settings"); }, KeyHint{.key = ",", .ctrl = true}),
        StatusItemRow::item(
            "Quit_Pelloro", [&] { ran.push_back("quit"); }, KeyHint{.key = "q", .ctrl = true}),
    };
}

TEST_F(StatusItemOnBus, TheLayoutShowsTheRows) {
    auto& item = makeItem();
    std::vector<std::string> ran;
    item.setMenu(sampleRows(ran));

    auto menu = layout();
    EXPECT_EQ(menu.childrenDisplay, "submenu");
    // An assertion, because the loop below indexes the rows by the expected list's positions.
    ASSERT_EQ(menu.rows.size(), 9u);
    struct Expected {
        std::string type;
        std::string label;
        bool enabled;
        std::vector<std::vector<std::string>> shortcut;
    };
    // Separators and the note are expected disabled as well as the item that was made so. Keys
    // appear under their keysym names, so "," turns into "comma".
    std::vector<Expected> expected = {
        {"standard", "Open Pelloro", true, {{"Control", "Super", "m"}}},
        {"standard", "Enter Full Screen", true, {{"Control", "Super", "f"}}},
        {"separator", "", false, {}},
        {"standard", "Turn On Notifications…", true, {}},
        {"standard", "Offline. Pelloro shows the mail it kept and catches up when you’re back.", false, {}},
        {"standard", "Not now", false, {}},
        {"separator", "", false, {}},
        {"standard", "Settings…", true, {{"Control", "comma"}}},
        // An underscore would otherwise mark a mnemonic and vanish from the label.
        {"standard", "Quit__Pelloro", true, {{"Control", "q"}}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(menu.rows[i].type, expected[i].type);
        EXPECT_EQ(menu.rows[i].label, expected[i].label);
        EXPECT_EQ(menu.rows[i].enabled, expected[i].enabled);
        EXPECT_EQ(menu.rows[i].shortcut, expected[i].shortcut);
    }
    EXPECT_EQ(menu.rows[4].iconName, "network-offline-symbolic");

    // GetGroupProperties answers for the ids it knows and leaves out the others.
    auto group =
        callMenu("GetGroupProperties",
                 g_variant_new("(@ai@as)",
                               g_variant_new_fixed_array(G_VARIANT_TYPE_INT32,
                                                         std::array<gint32, 2>{menu.rows[4].id, 9999}.data(),
                                                         2, sizeof(gint32)),
                               g_variant_new_strv(nullptr, 0)));
    ASSERT_EQ(group.error, "");
    // Two ids were asked for and 9999 is not in the menu, so one entry comes back and the call
    // still succeeds.
    ASSERT_EQ(g_variant_n_children(child(group.value, 0).get()), 1u);

    auto enabled = callMenu("GetProperty", g_variant_new("(is)", menu.rows[4].id, "enabled"));
    ASSERT_EQ(enabled.error, "");
    const auto value = Variant::adopt(g_variant_get_variant(child(enabled.value, 0).get()));
    EXPECT_FALSE(g_variant_get_boolean(value.get())) << "the note row must not be choosable";
    // Asked for a single property, an unknown id is an error, unlike in the group call above.
    EXPECT_NE(callMenu("GetProperty", g_variant_new("(is)", 9999, "label")).error, "");
    // Reading the layout and its properties must not run a row.
    EXPECT_TRUE(ran.empty());
}

TEST_F(StatusItemOnBus, AClickRunsOnlyAChoosableRow) {
    auto& item = makeItem();
    std::vector<std::string> ran;
    item.setMenu(sampleRows(ran));
    auto menu = layout();
    ASSERT_EQ(menu.rows.size(), 9u);

    EXPECT_EQ(click(menu.rows[7].id).error, "");
    EXPECT_EQ(ran, std::vector<std::string>{"settings"});
    // The note, a separator and a disabled item: a host may send clicks for them, nothing runs.
    for (auto index : {4, 2, 5})
        EXPECT_EQ(click(menu.rows[static_cast<std::size_t>(index)].id).error, "") << index;
    // Another kind of event on a choosable row, and a click on the root, are both accepted and run
    // nothing.
    EXPECT_EQ(click(menu.rows[0].id, "hovered").error, "");
    EXPECT_EQ(click(0).error, "");
    EXPECT_EQ(ran, std::vector<std::string>{"settings"});
    // An id that the menu does not hold is an error, which sets it apart from a row that is there
    // but cannot be chosen.
    EXPECT_NE(click(9999).error, "");

    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    g_variant_builder_add(&events, "(isvu)", menu.rows[0].id, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", 9999, "clicked", g_variant_new_int32(0), 0u);
    // g_variant_builder_end() returns a floating value that g_variant_new() takes over, so neither
    // needs freeing here.
    auto group = callMenu("EventGroup", g_variant_new("(@a(isvu))", g_variant_builder_end(&events)));
    // One unknown id does not fail the batch: the known row still runs, and the reply lists the
    // ids that were not found.
    ASSERT_EQ(group.error, "");
    EXPECT_EQ(ran, (std::vector<std::string>{"settings", "open"}));
    const auto errors = child(group.value, 0);
    ASSERT_EQ(g_variant_n_children(errors.get()), 1u);
    gint32 failed = 0;
    g_variant_get_child(errors.get(), 0, "i", &failed);
    EXPECT_EQ(failed, 9999);
}

TEST_F(StatusItemOnBus, AClickOnAMenuDrawnBeforeTheRowsChangedRunsNothing) {
    auto& item = makeItem();
    std::vector<std::string> ran;
    item.setMenu(sampleRows(ran));
    auto before = layout();
    ASSERT_EQ(before.rows.size(), 9u);

    // The new first row stands where the old one stood but must get another id. Were ids given by
    // position, the old menu's click on "Open Pelloro" would quit the app.
    item.setMenu({StatusItemRow::item("Quit Pelloro", [&] { ran.push_back("new quit"); })});
    // The host still shows the old menu and sends its first row's id; that row no longer exists.
    EXPECT_NE(click(before.rows[0].id).error, "");
    EXPECT_TRUE(ran.empty());
    // The host has to read the layout again to learn the id that works now.
    auto after = layout();
    ASSERT_EQ(after.rows.size(), 1u);
    EXPECT_EQ(click(after.rows[0].id).error, "");
    EXPECT_EQ(ran, std::vector<std::string>{"new quit"});
}

TEST_F(StatusItemOnBus, OpeningTheMenuRebuildsItFromTheModel) {
    auto& item = makeItem();
    bool fullScreen = false;
    std::vector<std::string> ran;
    // Makes new closures each time, so two calls with the same fullScreen value give rows that
    // look alike but are not the same objects.
    auto rebuild = [&] {
        item.setMenu({StatusItemRow::item(fullScreen ? "Exit Full Screen" : "Enter Full Screen",
                                          [&] { ran.push_back("toggle"); }),
                      StatusItemRow::separator(), StatusItemRow::item("Quit Pelloro", [] {})});
    };
    int openings = 0;
    // AboutToShow runs this before it answers, which is how its answer can say whether the rebuilt
    // rows differ from those the host last read.
    item.onMenuOpening = [&] {
        ++openings;
        rebuild();
    };
    rebuild();
    // The item sends this rebuild's LayoutUpdated before its answer, so listening starts after it.
    auto first = layout();
    auto updates = client_->record(itemConnection_, "com.canonical.dbusmenu", "LayoutUpdated");
    ASSERT_EQ(first.rows.size(), 3u);
    EXPECT_EQ(first.rows[0].label, "Enter Full Screen");

    // Nothing changed in the model: the host is told nothing needs updating.
    auto same = callMenu("AboutToShow", g_variant_new("(i)", 0));
    ASSERT_EQ(same.error, "");
    // Starts as the opposite of what is expected, so a value that was never unpacked would fail
    // the check.
    gboolean needUpdate = TRUE;
    g_variant_get(same.value.get(), "(b)", &needUpdate);
    EXPECT_FALSE(needUpdate);
    itemString("Status"); // a round trip, so a stray LayoutUpdated would have arrived
    EXPECT_TRUE(updates->empty());

    fullScreen = true;
    auto changed = callMenu("AboutToShow", g_variant_new("(i)", 0));
    ASSERT_EQ(changed.error, "");
    g_variant_get(changed.value.get(), "(b)", &needUpdate);
    EXPECT_TRUE(needUpdate);
    // The signal and the answer to the call are separate messages, so the signal is awaited on its
    // own.
    ASSERT_TRUE(runUntil([&] { return !updates->empty(); }));
    guint32 revision = 0;
    gint32 parent = -1;
    g_variant_get(updates->back().get(), "(ui)", &revision, &parent);
    EXPECT_GT(revision, first.revision);
    // The change is reported for the root, which tells the host to read the whole menu again.
    EXPECT_EQ(parent, 0);

    auto second = layout();
    // The layout carries the revision that the signal announced, so a host can tell that it has
    // the rows it was told about.
    EXPECT_EQ(second.revision, revision);
    EXPECT_EQ(second.rows[0].label, "Exit Full Screen");
    // Two AboutToShow calls make at least two openings. The exact number is left open, so other
    // requests may refresh the rows too.
    EXPECT_GE(openings, 2);

    // Closures handed over with rows that look the same still take effect.
    click(second.rows[0].id);
    EXPECT_EQ(ran, std::vector<std::string>{"toggle"});
}

TEST_F(StatusItemOnBus, HidingDropsTheItemAndShowingBringsItBack) {
    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    auto& item = makeItem();
    ASSERT_TRUE(registeredWith(*watcher_));
    auto statuses = client_->record(itemConnection_, "org.kde.StatusNotifierItem", "NewStatus");
    std::string name = item.busName();

    item.setVisible(false);
    EXPECT_FALSE(item.visible());
    // The status comes from the item and the lost name from the bus by way of the watcher, so
    // neither proves that the other has arrived.
    ASSERT_TRUE(runUntil([&] { return !statuses->empty() && !watcher_->unregistered.empty(); }));
    const char* status = nullptr;
    g_variant_get(statuses->back().get(), "(&s)", &status);
    EXPECT_STREQ(status, "Passive");
    EXPECT_EQ(watcher_->unregistered.back(), name);
    EXPECT_FALSE(client_->nameHasOwner(name.c_str()));
    // A host that follows the connection rather than the name still reads the Passive status.
    EXPECT_EQ(itemString("Status"), "Passive");

    item.setVisible(true);
    // The watcher keeps the first registration, so the return shows as a second one.
    ASSERT_TRUE(registeredWith(*watcher_, 2));
    EXPECT_EQ(watcher_->registrations.back().service, name);
    // Exactly two signals, Passive and then Active; a repeated one would make this wait fail.
    ASSERT_TRUE(runUntil([&] { return statuses->size() == 2; }));
    g_variant_get(statuses->back().get(), "(&s)", &status);
    EXPECT_STREQ(status, "Active");
    EXPECT_EQ(itemString("Status"), "Active");
}

TEST_F(StatusItemOnBus, RegistersAgainWhenAWatcherAppears) {
    auto& item = makeItem();
    // Owning the name shows that the item is up on the bus, so the empty registration that follows
    // is due to the missing watcher.
    ASSERT_TRUE(runUntil([&] { return client_->nameHasOwner(item.busName().c_str()); }));
    EXPECT_EQ(item.registeredAs(), "");

    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    ASSERT_TRUE(registeredWith(*watcher_));

    // The panel restarts: its new watcher knows nothing of the item until it registers again.
    watcher_.reset();
    ASSERT_TRUE(runUntil([&] { return item.registeredAs().empty(); }));
    // The old watcher is already gone here. With the assignment alone, the new one would be built
    // first and would wait for a name that the old one still held.
    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    ASSERT_TRUE(registeredWith(*watcher_));
    EXPECT_EQ(watcher_->registrations.front().service, item.busName());
}

TEST_F(StatusItemOnBus, AHiddenItemDoesNotRegisterWithANewWatcher) {
    auto& item = makeItem();
    item.setVisible(false);
    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    // The round trip and the settling give the hidden item time to notice the watcher, so that a
    // wrong registration would happen now, before it is shown.
    itemString("Status");
    settle();
    item.setVisible(true);
    ASSERT_TRUE(registeredWith(*watcher_));
    // Whichever the item noticed first, the watcher or its own name, showing registers it once; a
    // registration made while hidden would arrive before this one and show up here.
    itemString("Status");
    settle();
    EXPECT_EQ(watcher_->registrations.size(), 1u);
}

TEST_F(StatusItemOnBus, WithoutAWatcherNothingFails) {
    auto& item = makeItem();
    int activations = 0;
    item.onActivate = [&] { ++activations; };
    std::vector<std::string> ran;
    item.setMenu(sampleRows(ran));
    item.setIcon("MenuBarIconNew", "Pelloro, new mail");
    item.setVisible(false);
    item.setVisible(true);
    // Hiding gives the name up and showing asks for it again; the second request is granted only
    // as the loop turns.
    EXPECT_TRUE(runUntil([&] { return client_->nameHasOwner(item.busName().c_str()); }));
    EXPECT_EQ(callItem("Activate", g_variant_new("(ii)", 0, 0)).error, "");
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(layout().rows.size(), 9u);
    EXPECT_EQ(item.registeredAs(), "");
}

// Where no tray host shows the item the app says how else to reach it, so the item must tell.
TEST_F(StatusItemOnBus, TellsWhetherATrayHostShowsItAsHostsComeAndGo) {
    auto& item = makeItem();
    std::vector<bool> changes;
    item.onHostChange = [&changes](bool present) { changes.push_back(present); };
    // No watcher at all.
    ASSERT_TRUE(runUntil([&] { return !item.hasHost(); }));

    // A watcher whose panel has no host yet (the status area loads later).
    watcher_ = std::make_unique<FakeWatcher>(*bus_, false);
    ASSERT_TRUE(registeredWith(*watcher_));
    // Registering says nothing yet about a host. The extra turns let the answer about one arrive,
    // so the check does not pass merely because it came too early.
    itemString("Status");
    settle();
    EXPECT_FALSE(item.hasHost());

    watcher_->setHost(true);
    ASSERT_TRUE(runUntil([&] { return item.hasHost(); }));
    watcher_->setHost(false);
    ASSERT_TRUE(runUntil([&] { return !item.hasHost(); }));
    watcher_->setHost(true);
    ASSERT_TRUE(runUntil([&] { return item.hasHost(); }));
    // The panel goes, watcher and all.
    watcher_.reset();
    ASSERT_TRUE(runUntil([&] { return !item.hasHost(); }));
    // The leading false shows that the item counts on a host until it finds none. The watcher
    // without a host adds no entry, since the state was false already; the other four are the
    // three setHost() calls and the panel's end.
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(StatusItemOnBus, AWatcherWithItsHostAlreadyThereCountsAtOnce) {
    watcher_ = std::make_unique<FakeWatcher>(*bus_);
    auto& item = makeItem();
    std::vector<bool> changes;
    // Set before the loop turns again, so a change that comes with the registration is recorded.
    item.onHostChange = [&changes](bool present) { changes.push_back(present); };
    ASSERT_TRUE(registeredWith(*watcher_));
    itemString("Status");
    settle();
    EXPECT_TRUE(item.hasHost());
    EXPECT_TRUE(changes.empty()) << "a host that was there all along is no change";
}

TEST(StatusItemWithoutBus, KeepsItsStateAndFailsNothing) {
    // A null connection is allowed: the item keeps its state and simply has nobody to tell.
    StatusNotifierItem item(nullptr, resources);
    std::vector<std::string> ran;
    item.setMenu(sampleRows(ran));
    item.setIcon("MenuBarIconNew", "Pelloro, new mail");
    item.setVisible(false);
    EXPECT_FALSE(item.visible());
    item.setVisible(true);
    EXPECT_TRUE(item.visible());
    EXPECT_EQ(item.registeredAs(), "");
    // Without a bus there is no host from the start, whereas an item with a connection counts on
    // one until it has looked.
    EXPECT_FALSE(item.hasHost());
}

// The menu's rows as a popped-up GTK menu shows them: titles, "-" for separators, and which can be
// chosen.
struct PoppedRow {
    std::string label;
    bool sensitive;
    // Lets EXPECT_EQ compare whole lists of rows.
    bool operator==(const PoppedRow&) const = default;
};

// A popped-up GTK menu is the child of a toplevel window of its own, so the menus are found
// through the visible toplevels. The window's visibility matters, because a menu that was closed
// can keep its hidden window.
std::vector<GtkWidget*> shownMenus() {
    std::vector<GtkWidget*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        // Null for a window without a child, hence the test before GTK_IS_MENU.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
        if (gtk_widget_get_visible(GTK_WIDGET(at->data)) && child && GTK_IS_MENU(child))
            found.push_back(child);
    }
    // Frees the list only; GTK still owns the windows in it.
    g_list_free(windows);
    return found;
}

std::vector<PoppedRow> poppedRows(GtkWidget* menu) {
    std::vector<PoppedRow> rows;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* at = children; at; at = at->next) {
        auto* widget = GTK_WIDGET(at->data);
        // The separator is tested first because it is a kind of menu item as well and would
        // otherwise be asked for its label.
        const char* label =
            GTK_IS_SEPARATOR_MENU_ITEM(widget) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        rows.push_back({label ? label : "", gtk_widget_get_sensitive(widget) != FALSE});
    }
    g_list_free(children);
    return rows;
}

// Returns null when no row has the label. The loop runs on after a match, so of two rows with the
// same label the later one is returned.
GtkWidget* poppedItem(GtkWidget* menu, const std::string& label) {
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* at = children; at; at = at->next)
        if (!GTK_IS_SEPARATOR_MENU_ITEM(at->data) &&
            gtk_menu_item_get_label(GTK_MENU_ITEM(at->data)) == label)
            found = GTK_WIDGET(at->data);
    g_list_free(children);
    return found;
}

// A host that can't draw the dbusmenu asks for the menu through ContextMenu: the item pops the fresh
// rows up at the point the host names, and a chosen row runs.
TEST_F(StatusItemOnBus, ContextMenuPopsTheRowsUpAtThePoint) {
    // The bus alone is not enough for this test: GTK needs a display to open the menu on.
    if (!testing::gtkAvailable())
        GTEST_SKIP() << "no display for GTK";
    auto& item = makeItem();
    std::vector<std::string> ran;
    int openings = 0;
    // The item gets no rows before this, so the ones that appear prove that the callback ran
    // before the menu was built.
    item.onMenuOpening = [&] {
        ++openings;
        item.setMenu(sampleRows(ran));
    };

    EXPECT_EQ(callItem("ContextMenu", g_variant_new("(ii)", 300, 200)).error, "");
    EXPECT_EQ(openings, 1);
    ASSERT_TRUE(testing::pumpUntil([] { return shownMenus().size() == 1; }));
    GtkWidget* menu = shownMenus().front();
    // Differs from the dbusmenu layout in two ways: "Quit_Pelloro" keeps its single underscore,
    // and separators count as sensitive.
    const std::vector<PoppedRow> expected = {
        {"Open Pelloro", true},
        {"Enter Full Screen", true},
        {"-", true},
        {"Turn On Notifications…", true},
        {"Offline. Pelloro shows the mail it kept and catches up when you’re back.", false},
        {"Not now", false},
        {"-", true},
        {"Settings…", true},
        {"Quit_Pelloro", true},
    };
    EXPECT_EQ(poppedRows(menu), expected);
    int left = 0;
    int top = 0;
    // The menu's toplevel window is measured, since that is what stands on the screen at the point
    // the host named.
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(menu)), &left, &top);
    EXPECT_EQ(left, 300);
    EXPECT_EQ(top, 200);

    gtk_menu_item_activate(GTK_MENU_ITEM(poppedItem(menu, "Settings…")));
    // This emits the item's signal whether or not the row is sensitive, so it checks more than the
    // grey look: the disabled row must have nothing to run.
    gtk_menu_item_activate(GTK_MENU_ITEM(poppedItem(menu, "Not now")));
    EXPECT_EQ(ran, std::vector<std::string>{"settings"});

    // A second request replaces the first menu; the item's end takes the last one with it.
    EXPECT_EQ(callItem("ContextMenu", g_variant_new("(ii)", 10, 10)).error, "");
    testing::pump();
    // One menu, not two: the first has to be gone or hidden by now.
    EXPECT_EQ(shownMenus().size(), 1u);
    item_.reset();
    testing::pump();
    EXPECT_TRUE(shownMenus().empty());
}

TEST(StatusMenuShortcut, NamesModifiersAndKeysAsKeysyms) {
    struct Case {
        KeyHint hint;
        std::vector<std::string> parts;
    };
    // The modifiers come in a fixed order, Control, Alt, Shift, Super, with the key last. A space
    // and a comma go by their keysym names, and a hint without modifiers gives the key alone.
    std::vector<Case> cases = {
        {{.key = "m", .ctrl = true, .super = true}, {"Control", "Super", "m"}},
        {{.key = " ", .ctrl = true, .alt = true, .shift = true, .super = true},
         {"Control", "Alt", "Shift", "Super", "space"}},
        {{.key = ",", .super = true}, {"Super", "comma"}},
        {{.key = "q"}, {"q"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBusMenu::shortcutParts(c.hint), c.parts) << c.hint.key;
}

TEST(StatusMenuRows, LookAlikeIgnoresClosuresOnly) {
    auto base = StatusItemRow::item(
        "Settings…", [] {}, KeyHint{.key = ",", .super = true});
    // Same text, hint and state but no action at all: the closures are left out of the comparison.
    EXPECT_TRUE(
        base.looksLike(StatusItemRow::item("Settings…", nullptr, KeyHint{.key = ",", .super = true})));
    // From here each row differs in a single visible thing: the key hint here, then the enabled
    // state, then the note's icon.
    EXPECT_FALSE(base.looksLike(StatusItemRow::item("Settings…", [] {})));
    EXPECT_FALSE(base.looksLike(StatusItemRow::item(
        "Settings…", [] {}, base.keyHint, false)));
    EXPECT_FALSE(StatusItemRow::note("Offline", "a").looksLike(StatusItemRow::note("Offline", "b")));
    // The first rows match, so the length alone has to tell the lists apart.
    EXPECT_FALSE(sameLook({base}, {base, StatusItemRow::separator()}));
}

class ResourceFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the folder's final name over the X's, so this has to be an array of its
        // own and not a pointer to a literal.
        char pattern[] = "/tmp/pelloro-resources-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(ResourceFolderTest, FindsTheBundleFolderFirstThenTheOverride) {
    auto bundle = root_ / "Pelloro.app" / "Contents";
    // The bundle has its MacOS folder but no Resources yet, and the executable is only a path with
    // no file behind it.
    std::filesystem::create_directories(bundle / "MacOS");
    auto source = root_ / "source" / "Resources";
    std::filesystem::create_directories(source);
    auto executable = bundle / "MacOS" / "Pelloro";

    // Outside a bundle the override is used; a missing override folder gives none.
    EXPECT_EQ(locateResourceFolder(executable, source.string()), source);
    EXPECT_EQ(locateResourceFolder(executable, (root_ / "missing").string()), std::nullopt);
    EXPECT_EQ(locateResourceFolder(executable, std::nullopt), std::nullopt);
    // An empty override counts as none, just like a missing one.
    EXPECT_EQ(locateResourceFolder(executable, std::string()), std::nullopt);
    // With no executable path to start from, the override is still used.
    EXPECT_EQ(locateResourceFolder("", source.string()), source);

    std::filesystem::create_directories(bundle / "Resources");
    // Both folders exist now, and the one in the bundle wins over the override.
    EXPECT_EQ(locateResourceFolder(executable, source.string()), bundle / "Resources");
    EXPECT_EQ(locateResourceFolder(executable, std::nullopt), bundle / "Resources");

    // A file in the way is not a folder.
    std::filesystem::remove(bundle / "Resources");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // folder is looked for.
    std::ofstream(bundle / "Resources") << "not a folder";
    EXPECT_EQ(locateResourceFolder(executable, std::nullopt), std::nullopt);
}

TEST(ResourceFolder, TheTestRunFindsTheSourceTreeThroughTheEnvironment) {
    ::setenv("PELLORO_RESOURCES", resources.c_str(), 1);
    // The result is kept so that the variable can be cleared before the checks. A failed ASSERT
    // returns at once and would otherwise leave it set for later tests in the same process.
    auto found = resourceFolder();
    ::unsetenv("PELLORO_RESOURCES");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(std::filesystem::exists(*found / "MenuBarIcon.svg"));
    EXPECT_TRUE(std::filesystem::exists(*found / "MenuBarIconNew.svg"));
}

} // namespace
} // namespace pelloro
