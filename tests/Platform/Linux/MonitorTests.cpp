// The network and wake monitors against the real GIO objects and a private message bus, and the
// callback list that hands out their subscriptions.
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeNetworkMonitor.h"
#include "Fakes/FakeWakeMonitor.h"
#include "Platform/Linux/GioNetworkMonitor.h"
#include "Platform/Linux/LogindWakeMonitor.h"
#include "Support/MainLoop.h"
#include "Support/PrivateBus.h"

#include <functional>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pelloro {
namespace {

TEST(CallbackList, ASubscriptionEndedDuringANotificationIsNotCalledAndNewOnesWaitForTheNext) {
    CallbackList<int> list;
    std::vector<std::string> calls;
    Subscription second;
    Subscription added;
    auto first = list.add([&](int n) {
        calls.push_back("first " + std::to_string(n));
        second.reset();
        added = list.add([&](int m) { calls.push_back("added " + std::to_string(m)); });
    });
    second = list.add([&](int n) { calls.push_back("second " + std::to_string(n)); });
    list.notify(1);
    EXPECT_EQ(calls, std::vector<std::string>{"first 1"});
    first.reset();
    list.notify(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "added 2"}));
}

TEST(CallbackList, ACallbackMayEndItsOwnSubscriptionAndSubscriptionsMayOutliveTheList) {
    Subscription own;
    int calls = 0;
    {
        CallbackList<> list;
        own = list.add([&] {
            ++calls;
            own.reset();
        });
        list.notify();
        list.notify();
        EXPECT_TRUE(list.empty());
        own = list.add([] {});
    }
    own.reset();
    EXPECT_EQ(calls, 1);
}

TEST(FakeNetworkMonitor, CallsOnlyOnARealChange) {
    FakeNetworkMonitor network;
    std::vector<bool> seen;
    auto subscription = network.onChange([&](bool online) { seen.push_back(online); });
    network.setOnline(true);
    network.setOnline(false);
    network.setOnline(false);
    network.setOnline(true);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    subscription.reset();
    network.setOnline(false);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(network.subscribers(), 0u);
}

TEST(FakeWakeMonitor, WakesEverySubscriber) {
    FakeWakeMonitor wake;
    int a = 0;
    int b = 0;
    auto first = wake.onWake([&] { ++a; });
    auto second = wake.onWake([&] { ++b; });
    wake.wake();
    second.reset();
    wake.wake();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

// GIO's monitor signals every routing change with the availability; the adapter passes on only real
// changes of it. The signal is raised here by hand, as GIO raises it.
TEST(GioNetworkMonitor, PassesOnOnlyRealChangesOfAvailability) {
    GioNetworkMonitor network;
    GNetworkMonitor* gio = g_network_monitor_get_default();
    const bool start = network.online();
    EXPECT_EQ(start, g_network_monitor_get_network_available(gio) != FALSE);
    std::vector<bool> seen;
    auto subscription = network.onChange([&](bool online) { seen.push_back(online); });

    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(start));
    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(!start));
    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(!start));
    EXPECT_EQ(network.online(), !start);
    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(start));
    EXPECT_EQ(seen, (std::vector<bool>{!start, start}));

    subscription.reset();
    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(!start));
    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(start));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(GioNetworkMonitor, DestroyedMonitorNoLongerListens) {
    GNetworkMonitor* gio = g_network_monitor_get_default();
    int calls = 0;
    Subscription subscription;
    {
        GioNetworkMonitor network;
        subscription = network.onChange([&](bool) { ++calls; });
    }
    const bool now = g_network_monitor_get_network_available(gio) != FALSE;
    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(!now));
    g_signal_emit_by_name(gio, "network-changed", static_cast<gboolean>(now));
    EXPECT_EQ(calls, 0);
}

// A private message bus with a stand-in for the login manager on it.
class LogindWakeMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        bus = PrivateBus::start(why);
        if (!bus)
            GTEST_SKIP() << why;
        address = bus->address();
        manager = bus->connect();
        ASSERT_TRUE(manager);
        ownership = ownName(manager.get(), "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE, {}, {});
        // Owning is asynchronous; a round trip to the bus settles it.
        ASSERT_TRUE(runUntil([&] { return nameOwned(); }));
    }
    void TearDown() override {
        ownership.reset();
        manager.reset();
        bus.reset();
    }

    bool nameOwned() {
        const auto reply = Ref<GVariant>::adopt(g_dbus_connection_call_sync(
            manager.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.freedesktop.login1"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        gboolean owned = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }

    // Sends the signal and waits until the bus has routed it: the bus answers a connection's calls in
    // the order of its messages, so what the signal reaches is queued before anything sent later.
    static void prepareForSleep(GDBusConnection* from, bool goingToSleep) {
        g_dbus_connection_emit_signal(from, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", goingToSleep), nullptr);
        const auto reply = Ref<GVariant>::adopt(g_dbus_connection_call_sync(
            from, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    }

    std::unique_ptr<PrivateBus> bus;
    std::string address;
    Ref<GDBusConnection> manager;
    BusName ownership;
};

TEST_F(LogindWakeMonitorTest, WakingFromSleepCallsBackAndGoingToSleepDoesNot) {
    LogindWakeMonitor wake(address);
    int woke = 0;
    auto subscription = wake.onWake([&] { ++woke; });
    ASSERT_TRUE(runUntil([&] { return wake.listening(); }));

    prepareForSleep(manager.get(), true);
    prepareForSleep(manager.get(), false);
    ASSERT_TRUE(runUntil([&] { return woke == 1; }));

    // An impostor's signal of the same shape must not count; the manager's next one marks the end.
    auto impostor = bus->connect();
    ASSERT_TRUE(impostor);
    prepareForSleep(impostor.get(), false);
    prepareForSleep(manager.get(), true);
    prepareForSleep(manager.get(), false);
    ASSERT_TRUE(runUntil([&] { return woke >= 2; }));
    EXPECT_EQ(woke, 2);

    subscription.reset();
    prepareForSleep(manager.get(), false);
    bool marker = false;
    auto markerSubscription = wake.onWake([&] { marker = true; });
    prepareForSleep(manager.get(), false);
    ASSERT_TRUE(runUntil([&] { return marker; }));
    EXPECT_EQ(woke, 2);
}

TEST_F(LogindWakeMonitorTest, AMonitorDestroyedBeforeItConnectsOrAfterIsQuiet) {
    int woke = 0;
    Subscription early;
    {
        LogindWakeMonitor wake(address);
        early = wake.onWake([&] { ++woke; });
    }
    Subscription late;
    {
        LogindWakeMonitor wake(address);
        late = wake.onWake([&] { ++woke; });
        ASSERT_TRUE(runUntil([&] { return wake.listening(); }));
    }
    prepareForSleep(manager.get(), false);
    LogindWakeMonitor marker(address);
    bool markerWoke = false;
    auto markerSubscription = marker.onWake([&] { markerWoke = true; });
    ASSERT_TRUE(runUntil([&] { return marker.listening(); }));
    prepareForSleep(manager.get(), false);
    ASSERT_TRUE(runUntil([&] { return markerWoke; }));
    EXPECT_EQ(woke, 0);
}

TEST(LogindWakeMonitor, WithNoBusItNeverCallsAndDoesNotFail) {
    auto log = CapturingLogSink::install();
    LogindWakeMonitor wake("unix:path=/nonexistent/pelloro-test-bus");
    int woke = 0;
    auto subscription = wake.onWake([&] { ++woke; });
    // The failed connection attempt completes on the main context, and says so once.
    ASSERT_TRUE(runUntil([&] { return log->contains(LogLevel::debug, "app", "no system bus"); }));
    EXPECT_FALSE(wake.listening());
    EXPECT_EQ(woke, 0);
}

} // namespace
} // namespace pelloro
