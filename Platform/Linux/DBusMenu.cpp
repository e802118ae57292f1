/*
 * Publishes a flat list of rows as a menu that a desktop host reads and clicks over D-Bus. setRows
 * stores the rows, gives them ids and signals a changed layout; the host's calls arrive in
 * methodCall, which answers from those rows through layout, properties and clickTarget. Id 0 is
 * the menu itself, and other ids are found by their position in ids_, which runs parallel to
 * rows_. Calls that mean the menu is about to show go through opening first, whose callback may
 * replace the rows or destroy the object, so what is read afterwards must be looked up anew.
 */
#include "Platform/Linux/DBusMenu.h"

#include "Platform/Log.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pelloro {

namespace {

constexpr const char* interfaceName = "com.canonical.dbusmenu";

// GDBus checks incoming arguments against these signatures before methodCall runs, and replies
// against them too. A type changed here must therefore change in the matching g_variant_get or
// g_variant_new format below.
constexpr const char* introspection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// The names a host asked for; empty means every property.
std::vector<std::string> takeNames(gchar** names) {
    // Takes ownership of the string array and frees it once the names are copied; the caller must
    // not touch it afterwards. A null array gives an empty list.
    std::vector<std::string> result;
    for (gchar** name = names; name && *name; ++name)
        result.emplace_back(*name);
    g_strfreev(names);
    return result;
}

std::vector<std::int32_t> takeIds(GVariant* array) {
    // The "@ai" format hands out a reference of its own, which is dropped here on return.
    const auto owned = Ref<GVariant>::adopt(array);
    std::vector<std::int32_t> ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    std::int32_t id = 0;
    while (g_variant_iter_next(&iter, "i", &id))
        ids.push_back(id);
    return ids;
}

// Returns a floating value, meant to be placed straight into a reply, which then owns it.
GVariant* intArray(const std::vector<std::int32_t>& values) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
    for (auto value : values)
        g_variant_builder_add(&builder, "i", value);
    return g_variant_builder_end(&builder);
}

// Collects the properties of one item as a dictionary, dropping those the host did not name. It
// keeps only a reference to the wanted names, so that vector must outlive the list.
class PropertyList {
public:
    explicit PropertyList(const std::vector<std::string>& wanted) : wanted_(wanted) {
        g_variant_builder_init(&builder_, G_VARIANT_TYPE_VARDICT);
    }
    // The builder owns its unfinished content, so a copy would release the same memory twice.
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;
    ~PropertyList() {
        // An unfinished builder still holds its entries and must be cleared; after end() they
        // belong to the returned value.
        if (!ended_)
            g_variant_builder_clear(&builder_);
    }

    // Takes `value` (floating) whether or not the host asked for it.
    void add(const char* name, GVariant* value) {
        // Holding a reference means a value that is filtered out is released at the end of this
        // call instead of leaking, while one that is added gets the builder's own reference.
        const auto held = Ref<GVariant>::retain(value);
        if (wanted_.empty() || std::find(wanted_.begin(), wanted_.end(), name) != wanted_.end())
            g_variant_builder_add(&builder_, "{sv}", name, value);
    }
    // May be called once, as the last step; the builder can't take entries after it.
    GVariant* end() {
        ended_ = true;
        return g_variant_builder_end(&builder_);
    }

private:
    const std::vector<std::string>& wanted_;
    GVariantBuilder builder_;
    bool ended_ = false;
};

} // namespace

// Without a connection nothing is registered, and the menu still accepts rows but sends no
// signals. A failed registration is only logged and leaves the same state.
DBusMenu::DBusMenu(GDBusConnection* connection, std::string objectPath)
    : connection_(Ref<GDBusConnection>::retain(connection)), objectPath_(std::move(objectPath)) {
    if (!connection)
        return;
    node_.reset(g_dbus_node_info_new_for_xml(introspection, nullptr));
    // The last used slot, for setting properties, is null because the interface declares its
    // properties as read-only. The functions are static and get the menu back through the `this`
    // pointer given at registration.
    static const GDBusInterfaceVTable vtable = {&DBusMenu::methodCall, &DBusMenu::getProperty, nullptr, {}};
    Error error;
    registration_ =
        registerObject(connection_.get(), objectPath_.c_str(), node_->interfaces[0], &vtable, this, error);
    if (!registration_)
        Log::app.notice(std::string("status menu not published: ") + error.message());
}

void DBusMenu::setRows(std::vector<StatusItemRow> rows) {
    if (sameLook(rows, rows_)) {
        // Same menu on screen: only the commands behind the rows move over, under the ids the host knows.
        rows_ = std::move(rows);
        return;
    }
    // Rows and ids are replaced together so that index i means the same row in both. Ids are not
    // reused: if three rows held 5, 6 and 7, the next three get 8, 9 and 10, and a late click on 6
    // finds nothing instead of hitting a different command.
    rows_ = std::move(rows);
    ids_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        ids_.push_back(nextId_++);
    // The revision moves only when the look changes; opening compares it to tell whether its
    // callback changed the menu.
    ++revision_;
    // A null destination sends the signal to every listener, and parent 0 tells them that the
    // whole menu is to be read again.
    if (registration_)
        g_dbus_connection_emit_signal(connection_.get(), nullptr, objectPath_.c_str(), interfaceName,
                                      "LayoutUpdated", g_variant_new("(ui)", revision_, 0), nullptr);
}

// Puts the modifiers first and the key last, with punctuation turned into its keysym name: Ctrl
// and "," give {"Control", "comma"}. A key that isn't in the table, such as "q", passes through
// unchanged.
std::vector<std::string> DBusMenu::shortcutParts(const KeyHint& hint) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 14> keysyms = {{
        {" ", "space"},
        {",", "comma"},
        {".", "period"},
        {"-", "minus"},
        {"=", "equal"},
        {"+", "plus"},
        {"/", "slash"},
        {"\\", "backslash"},
        {";", "semicolon"},
        {"'", "apostrophe"},
        {"`", "grave"},
        {"[", "bracketleft"},
        {"]", "bracketright"},
        {"_", "underscore"},
    }};
    std::vector<std::string> parts;
    if (hint.ctrl)
        parts.emplace_back("Control");
    if (hint.alt)
        parts.emplace_back("Alt");
    if (hint.shift)
        parts.emplace_back("Shift");
    if (hint.super)
        parts.emplace_back("Super");
    auto named =
        std::find_if(keysyms.begin(), keysyms.end(), [&](auto& entry) { return entry.first == hint.key; });
    parts.emplace_back(named != keysyms.end() ? std::string(named->second) : hint.key);
    return parts;
}

// In menu labels a single underscore marks the access key and a double one shows as an underscore,
// so "my_file" is sent as "my__file". Going byte by byte leaves UTF-8 intact, since no multi-byte
// character contains the byte of "_".
std::string DBusMenu::escapeLabel(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '_')
            escaped += '_';
    }
    return escaped;
}

// Runs the onOpening callback and tells whether it changed the layout. Returns false at once when
// there is no callback or when one is already running, which stops a nested call from starting it
// again.
bool DBusMenu::opening() {
    if (inOpening_ || !onOpening)
        return false;
    const auto alive = weak_.get();
    auto before = revision_;
    inOpening_ = true;
    // The copy keeps the function alive while it runs, even if it replaces onOpening or destroys
    // the menu.
    auto callback = onOpening;
    callback();
    // Once the menu is gone no member may be touched, not even to reset inOpening_.
    if (!alive)
        return false;
    inOpening_ = false;
    return revision_ != before;
}

// Gives the position in both ids_ and rows_, or -1 for an id that isn't in the present menu.
// Callers deal with the root's id 0 themselves.
int DBusMenu::rowIndex(std::int32_t id) const {
    auto found = std::find(ids_.begin(), ids_.end(), id);
    return found == ids_.end() ? -1 : static_cast<int>(found - ids_.begin());
}

// The id must be 0 or one of ids_; the row lookup below has no check for -1, so callers test the
// id first. The result is floating.
GVariant* DBusMenu::properties(std::int32_t id, const std::vector<std::string>& names) const {
    PropertyList list(names);
    if (id == 0) {
        list.add("children-display", g_variant_new_string("submenu"));
        return list.end();
    }
    const auto& row = rows_[static_cast<std::size_t>(rowIndex(id))];
    switch (row.kind) {
    case StatusItemRow::Kind::separator:
        list.add("type", g_variant_new_string("separator"));
        list.add("enabled", g_variant_new_boolean(false));
        break;
    case StatusItemRow::Kind::note:
        list.add("label", g_variant_new_string(escapeLabel(row.title).c_str()));
        list.add("enabled", g_variant_new_boolean(false));
        // An absent and an empty icon name are treated alike: the property is left out.
        if (row.iconName && !row.iconName->empty())
            list.add("icon-name", g_variant_new_string(row.iconName->c_str()));
        break;
    case StatusItemRow::Kind::item:
        list.add("label", g_variant_new_string(escapeLabel(row.title).c_str()));
        list.add("enabled", g_variant_new_boolean(row.enabled));
        // A hint without a key would yield only modifiers, so no shortcut is sent for it.
        if (row.keyHint && !row.keyHint->key.empty()) {
            GVariantBuilder combination;
            g_variant_builder_init(&combination, G_VARIANT_TYPE("as"));
            for (const auto& part : shortcutParts(*row.keyHint))
                g_variant_builder_add(&combination, "s", part.c_str());
            // The property is a list of key combinations, each a list of names. There is one here,
            // so Ctrl and "q" become [["Control", "q"]].
            GVariantBuilder shortcut;
            g_variant_builder_init(&shortcut, G_VARIANT_TYPE("aas"));
            g_variant_builder_add_value(&shortcut, g_variant_builder_end(&combination));
            list.add("shortcut", g_variant_builder_end(&shortcut));
        }
        break;
    }
    list.add("visible", g_variant_new_boolean(true));
    return list.end();
}

// Builds the node for parentId with its children. Only the root has any, and depth 0 leaves them
// out, while any other depth, including -1, gives the one level there is. Each child carries an
// empty list of its own because rows don't nest.
GVariant* DBusMenu::layout(std::int32_t parentId, std::int32_t depth,
                           const std::vector<std::string>& names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parentId == 0 && depth != 0) {
        for (auto id : ids_) {
            auto child = g_variant_new("(i@a{sv}@av)", id, properties(id, names),
                                       g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
            g_variant_builder_add(&children, "v", child);
        }
    }
    return g_variant_new("(i@a{sv}@av)", parentId, properties(parentId, names),
                         g_variant_builder_end(&children));
}

// Returns a copy of the row's command, so it can still be run after the rows are replaced or the
// menu is destroyed. An empty function means there is nothing to run.
std::function<void()> DBusMenu::clickTarget(std::int32_t id) const {
    auto index = rowIndex(id);
    if (index < 0)
        return {};
    const auto& row = rows_[static_cast<std::size_t>(index)];
    // A host may send a click for any id it knows; only an enabled item acts on it.
    if (row.kind != StatusItemRow::Kind::item || !row.enabled)
        return {};
    return row.run;
}

// Handles each call from the host. Each branch must answer the invocation exactly once, and
// answering gives it up, so the error paths return right away.
void DBusMenu::methodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<DBusMenu*>(data);
    std::string name = method;
    auto unknownId = [invocation](std::int32_t id) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "No menu item %d", id);
    };
    // Looks at the present ids each time it is called, so its answer can differ before and after
    // opening.
    auto known = [self](std::int32_t id) { return id == 0 || self->rowIndex(id) >= 0; };

    if (name == "GetLayout") {
        std::int32_t parentId = 0;
        std::int32_t depth = -1;
        gchar** names = nullptr;
        g_variant_get(parameters, "(ii^as)", &parentId, &depth, &names);
        auto wanted = takeNames(names);
        const auto alive = self->weak_.get();
        // Hosts that never send AboutToShow read the whole layout when they open the menu.
        if (parentId == 0)
            self->opening();
        // The callback may have destroyed the menu; `self` can't be used from here on in that
        // case, but the host still needs an answer.
        if (!alive)
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                         G_DBUS_ERROR_UNKNOWN_OBJECT, "The menu is gone");
        // Checked only after opening, since the callback may have replaced the ids.
        if (!known(parentId))
            return unknownId(parentId);
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout(parentId, depth, wanted)));
    } else if (name == "GetGroupProperties") {
        GVariant* idArray = nullptr;
        gchar** names = nullptr;
        g_variant_get(parameters, "(@ai^as)", &idArray, &names);
        auto ids = takeIds(idArray);
        auto wanted = takeNames(names);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        for (auto id : ids) {
            // An unknown id is left out of the result instead of failing the whole call.
            if (known(id))
                g_variant_builder_add(&result, "(i@a{sv})", id, self->properties(id, wanted));
        }
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
    } else if (name == "GetProperty") {
        std::int32_t id = 0;
        const char* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        if (!known(id))
            return unknownId(id);
        // Asks for just this one property and then looks it up. An item that lacks it, such as a
        // separator asked for "label", gives an empty dictionary and so the error below.
        const auto all = Ref<GVariant>::retain(self->properties(id, {property}));
        const auto value = Ref<GVariant>::adopt(g_variant_lookup_value(all.get(), property, nullptr));
        if (!value)
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                         "No property %s on item %d", property, id);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@v)", g_variant_new_variant(value.get())));
    } else if (name == "Event") {
        std::int32_t id = 0;
        const char* eventId = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &eventId, nullptr, nullptr);
        if (!known(id))
            return unknownId(id);
        // Events other than "clicked" are accepted and answered but do nothing. The command is
        // copied out now because `self` may no longer exist once it runs.
        auto run = std::string_view(eventId) == "clicked" ? self->clickTarget(id) : std::function<void()>{};
        // Answer first: the command may hide the item or end the menu's life.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (run)
            run();
    } else if (name == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        std::vector<std::int32_t> errors;
        // Commands are gathered first and run after the reply, so one that replaces the rows or
        // ends the menu can't disturb the lookup of the later events.
        std::vector<std::function<void()>> runs;
        std::size_t count = 0;
        std::int32_t id = 0;
        const char* eventId = nullptr;
        while (g_variant_iter_next(events, "(i&svu)", &id, &eventId, nullptr, nullptr)) {
            ++count;
            if (!known(id))
                errors.push_back(id);
            else if (std::string_view(eventId) == "clicked")
                if (auto run = self->clickTarget(id))
                    runs.push_back(std::move(run));
        }
        g_variant_iter_free(events);
        // The call fails only if every id is unknown. With ids 4 (known) and 99 (unknown) the
        // reply lists 99 and the click on 4 still runs; an empty group succeeds with an empty
        // list.
        if (count > 0 && errors.size() == count)
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                         "No such menu items");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", intArray(errors)));
        for (auto& run : runs)
            run();
    } else if (name == "AboutToShow") {
        std::int32_t id = 0;
        g_variant_get(parameters, "(i)", &id);
        if (!known(id))
            return unknownId(id);
        // Only the root triggers the callback, as rows have no submenu. If the callback destroys
        // the menu, opening returns false and the reply below needs nothing from `self`.
        bool changed = id == 0 && self->opening();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
    } else if (name == "AboutToShowGroup") {
        GVariant* idArray = nullptr;
        g_variant_get(parameters, "(@ai)", &idArray);
        auto ids = takeIds(idArray);
        const auto alive = self->weak_.get();
        // The callback runs at most once, however many ids are in the group, and only if the root
        // is among them.
        bool changed = std::find(ids.begin(), ids.end(), 0) != ids.end() && self->opening();
        if (!alive)
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                         G_DBUS_ERROR_UNKNOWN_OBJECT, "The menu is gone");
        // Ids are checked after the callback, so row ids it has just replaced are reported as
        // errors.
        std::vector<std::int32_t> errors;
        for (auto id : ids)
            if (!known(id))
                errors.push_back(id);
        // The first list names what must be read again: the root if the layout changed, otherwise
        // nothing.
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai@ai)",
                          intArray(changed ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{}),
                          intArray(errors)));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "No method %s", method);
    }
}

// Answers with fixed values that don't depend on the menu, so the user data is ignored. When it
// returns null the error must be set, as GDBus passes it on to the caller.
GVariant* DBusMenu::getProperty(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                GError** error, gpointer) {
    std::string_view name = property;
    if (name == "Version")
        return g_variant_new_uint32(3);
    if (name == "TextDirection")
        return g_variant_new_string("ltr");
    if (name == "Status")
        return g_variant_new_string("normal");
    if (name == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
}

} // namespace pelloro
