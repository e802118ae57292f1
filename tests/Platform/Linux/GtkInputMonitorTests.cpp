/*
 * Checks which GDK events are turned into input events, and that watching them takes nothing away
 * from the windows they are meant for. The table test passes hand-made events straight to the
 * translation. The fixture's test puts events into GDK's queue and pumps the loop, comparing what
 * the watcher saw with what a handler on the window counted, both during the watch and after it
 * ends.
 */
#include "Platform/Linux/GtkInputMonitor.h"
#include "Platform/Linux/Ownership.h"
#include "Support/GtkTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace pelloro {
namespace {

using testing::pump;
using Kind = InputEvent::Kind;

struct EventDeleter {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using Event = std::unique_ptr<GdkEvent, EventDeleter>;

// Freeing a GdkEvent drops a reference to its window, so the event takes one of its own; otherwise
// the free would use up a reference that belongs to the window's owner. A new event has no device,
// and GTK expects one on key events it dispatches.
Event keyPress(GdkWindow* window, guint keyval, GdkEventType type = GDK_KEY_PRESS) {
    Event event(gdk_event_new(type));
    event->key.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event.get(),
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    return event;
}

Event buttonPress(GdkWindow* window, GdkEventType type = GDK_BUTTON_PRESS) {
    Event event(gdk_event_new(type));
    event->button.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event.get(),
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    return event;
}

TEST(GtkInputMonitor, TranslatesTheEventsItWatches) {
    PELLORO_REQUIRE_GTK();
    struct Case {
        const char* what;
        Event event;
        std::optional<Kind> kind;
        std::uint16_t keyCode;
    };
    // A case owns its event through a unique_ptr and cannot be copied, which an initializer list
    // would need, so the rows are pushed one by one.
    std::vector<Case> cases;
    cases.push_back({"Tab", keyPress(nullptr, GDK_KEY_Tab), Kind::keyDown, InputEvent::tab});
    cases.push_back({"Shift-Tab", keyPress(nullptr, GDK_KEY_ISO_Left_Tab), Kind::keyDown, InputEvent::tab});
    cases.push_back({"keypad Tab", keyPress(nullptr, GDK_KEY_KP_Tab), Kind::keyDown, InputEvent::tab});
    cases.push_back({"a letter", keyPress(nullptr, GDK_KEY_a), Kind::keyDown, InputEvent::unknownKey});
    cases.push_back({"space", keyPress(nullptr, GDK_KEY_space), Kind::keyDown, InputEvent::unknownKey});
    cases.push_back({"Tab released", keyPress(nullptr, GDK_KEY_Tab, GDK_KEY_RELEASE), std::nullopt, 0});
    cases.push_back({"mouse press", buttonPress(nullptr), Kind::mouseDown, InputEvent::unknownKey});
    cases.push_back({"right or any button", buttonPress(nullptr), Kind::mouseDown, InputEvent::unknownKey});
    cases.push_back({"mouse release", buttonPress(nullptr, GDK_BUTTON_RELEASE), std::nullopt, 0});
    cases.push_back({"scroll", Event(gdk_event_new(GDK_SCROLL)), std::nullopt, 0});
    for (const auto& c : cases) {
        auto seen = GtkInputMonitor::translate(c.event.get());
        EXPECT_EQ(seen.has_value(), c.kind.has_value()) << c.what;
        // The comparison above already fails when just one side has a value; this check keeps the
        // two lines below from reading an empty optional.
        if (seen && c.kind) {
            EXPECT_EQ(seen->kind, *c.kind) << c.what;
            EXPECT_EQ(seen->keyCode, c.keyCode) << c.what;
        }
    }
}

class InputMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    }
    void TearDown() override {
        if (window)
            gtk_widget_destroy(window);
        pump(2);
    }
    GtkWidget* window = nullptr;
};

TEST_F(InputMonitorTest, SeesEventsWithoutSwallowingThem) {
    GtkInputMonitor monitor;
    std::vector<InputEvent> seen;
    auto watching = monitor.watch([&](const InputEvent& event) { seen.push_back(event); });
    int keysAtWindow = 0;
    // Returning FALSE lets the key travel on as usual, so this handler counts without changing
    // what happens.
    const auto counting =
        connect(window, "key-press-event", [&keysAtWindow](GtkWidget*, GdkEvent*) -> gboolean {
            ++keysAtWindow;
            return FALSE;
        });
    gtk_widget_show_all(window);
    pump();
    ASSERT_FALSE(seen.empty()) << "the window being mapped";
    // Showing the window may bring other watched events first, so the last one is checked and not
    // the number of them.
    EXPECT_EQ(seen.back().kind, Kind::windowShown);

    seen.clear();
    // gdk_event_put queues a copy, so the temporary event may be freed at the end of this
    // statement.
    gdk_event_put(keyPress(gtk_widget_get_window(window), GDK_KEY_Tab).get());
    pump(3);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].keyCode, InputEvent::tab);
    EXPECT_EQ(keysAtWindow, 1) << "the key still reached its window";

    // Once the monitor is gone, GTK gets its events as before and no one else sees them.
    watching.reset();
    gdk_event_put(keyPress(gtk_widget_get_window(window), GDK_KEY_Tab).get());
    pump(3);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(keysAtWindow, 2);
}

} // namespace
} // namespace pelloro
