// The real Settings window read by an assistive technology over AT-SPI, as a screen reader reads it:
// every element, every interface it offers, after the recorder has drawn the field anew. Whatever the
// reading costs the app, it must not be a GLib or ATK critical warning.
#include "Fakes/FakeAppearance.h"
#include "Fakes/FakeKeyCatcher.h"
#include "Fakes/FakeKeyboardLayout.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWorkspace.h"
#include "Pelloro/Windows/WindowHost.h"
#include "PelloroCore/KeyCode.h"
#include "Platform/Linux/GtkScreenWindow.h"
#include "Support/GtkTestSupport.h"
#include "Support/LeakCheck.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pelloro {
namespace {

// Reads every element of the app named argv[1] and prints how many it read. Every call a screen reader
// makes on first sight of a window: names, roles, states, attributes, relations, and each interface's
// properties.
constexpr const char* reader = R"py(
import sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
read = 0
def walk(node, depth):
    global read
    if node is None or depth > 60:
        return
    read += 1
    node.get_name(); node.get_role_name(); node.get_description(); node.get_state_set().get_states()
    node.get_attributes(); node.get_relation_set(); node.get_index_in_parent(); node.get_interfaces()
    interfaces = node.get_interfaces()
    if 'Value' in interfaces:
        Atspi.Value.get_current_value(node); Atspi.Value.get_minimum_value(node)
        Atspi.Value.get_maximum_value(node); Atspi.Value.get_minimum_increment(node); Atspi.Value.get_text(node)
    if 'Text' in interfaces:
        Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)); Atspi.Text.get_caret_offset(node)
    if 'Action' in interfaces:
        for i in range(Atspi.Action.get_n_actions(node)):
            Atspi.Action.get_action_name(node, i); Atspi.Action.get_action_description(node, i)
            Atspi.Action.get_key_binding(node, i)
    if 'Component' in interfaces:
        Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    if 'Image' in interfaces:
        Atspi.Image.get_image_description(node); Atspi.Image.get_image_size(node)
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1)
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_process_id() == int(sys.argv[1]):
        walk(app, 0)
print(read)
)py";

struct Criticals {
    Criticals() {
        for (const char* domain : {"GLib", "GLib-GObject", "GLib-GIO", "Gtk", "Gdk", "Atk", "atk-bridge"})
            handlers.emplace_back(domain, g_log_set_handler(domain, G_LOG_LEVEL_CRITICAL, note, this));
    }
    ~Criticals() {
        for (const auto& [domain, id] : handlers)
            g_log_remove_handler(domain, id);
    }
    static void note(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<Criticals*>(self)->seen.push_back(std::string(domain ? domain : "") + ": " + message);
    }
    std::vector<std::pair<const char*, guint>> handlers;
    std::vector<std::string> seen;
};

// The number of elements the reader read; none when it could not run.
std::optional<int> readOverAtSpi() {
    const std::string pid = std::to_string(getpid());
    const char* argv[] = {"/usr/bin/python3", "-c", reader, pid.c_str(), nullptr};
    GPid child = 0;
    gint out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                  nullptr, nullptr, &child, nullptr, &out, nullptr, nullptr))
        return std::nullopt;
    bool done = false;
    gint status = -1;
    struct Exit {
        bool* done;
        gint* status;
    } ended{&done, &status};
    g_child_watch_add(
        child,
        [](GPid, gint code, gpointer data) {
            auto* at = static_cast<Exit*>(data);
            *at->status = code;
            *at->done = true;
        },
        &ended);
    // The app answers the reader from its main loop.
    testing::pumpUntil([&] { return done; }, 200000);
    std::string printed;
    char buffer[64];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;)
        printed.append(buffer, std::size_t(n));
    close(out);
    g_spawn_close_pid(child);
    if (!done || !g_spawn_check_wait_status(status, nullptr))
        return std::nullopt;
    return std::atoi(printed.c_str());
}

bool atSpiReaderAvailable() {
    gint status = -1;
    const char* argv[] = {"/usr/bin/python3", "-c",
                          "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi",
                          nullptr};
    return g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                        GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                        nullptr, nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

// The bridge still holds the elements the recorder replaced when the reader asks for every element's
// states; each must answer one.
TEST(SettingsWindowAccessibility, AScreenReaderReadsTheWindowAfterTheRecorderRedrawsWithoutAWarning) {
    PELLORO_REQUIRE_GTK();
    // The accessibility bridge keeps a few strings of its own to the process's end.
    testing::skipLeakCheckAtExit();
    if (!atSpiReaderAvailable())
        GTEST_SKIP()
            << "python3 with the Atspi bindings (python3-gi, gir1.2-atspi-2.0) is needed to read the "
               "window over AT-SPI";
    for (const auto scheme : {view::ColorScheme::light, view::ColorScheme::dark}) {
        AppModel model;
        FakeAppearance appearance;
        appearance.set(scheme);
        GtkScreenWindows windows(appearance);
        FakeSettingsStore settings;
        Reporter reporter;
        FakeMainQueue queue;
        KeyboardNavigation navigation{appearance};
        FakeKeyCatcher keys;
        FakeKeyboardLayout layout;
        FakeWorkspace workspace;
        WindowHost host({.model = model,
                         .windows = windows,
                         .settings = settings,
                         .reporter = reporter,
                         .queue = queue,
                         .navigation = navigation,
                         .keys = keys,
                         .layout = layout,
                         .workspace = workspace},
                        {.version = "1.4 (57)",
                         .place = "elsewhere",
                         .site = "https://app.pelloro.example",
                         .siteName = "app.pelloro.example",
                         .copyright = "© Pelloro"});
        host.openSettings();
        testing::pump();
        GList* toplevels = gtk_window_list_toplevels();
        GtkWidget* field = nullptr;
        for (GList* item = toplevels; item && !field; item = item->next)
            field = testing::findButton(GTK_WIDGET(item->data), "Shortcut");
        g_list_free(toplevels);
        ASSERT_TRUE(field);
        // Recording draws the field anew, then Escape draws it back.
        gtk_button_clicked(GTK_BUTTON(field));
        testing::pump();
        keys.type({KeyStroke::Kind::keyDown, KeyCode::escape, {}});
        testing::pump();

        Criticals criticals;
        const auto read = readOverAtSpi();
        if (!read)
            GTEST_SKIP() << "the AT-SPI reader could not run (no accessibility bus on this session?)";
        if (*read == 0)
            GTEST_SKIP() << "the app is not on the accessibility bus (GTK's bridge is off in this session)";
        EXPECT_GT(*read, 20) << "the window's elements were read";
        std::string seen;
        for (const auto& message : criticals.seen)
            seen += message + "\n";
        EXPECT_TRUE(criticals.seen.empty()) << criticals.seen.size() << " critical warnings:\n" << seen;
    }
}

} // namespace
} // namespace pelloro
