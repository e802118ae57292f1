// The Linux layer's ownership kit: every owner lets go exactly once, and a handler or callback never
// runs for something that is gone.
#include "Platform/Linux/Ownership.h"
#include "Support/MainLoop.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace pelloro {
namespace {

// Fails the test on any GLib warning or critical while it lives: misuse (disconnecting a handler
// twice, destroying a source twice) shows up there and nowhere else.
class NoGLibComplaints {
public:
    NoGLibComplaints() {
        // A handler set for one domain hears nothing from the others, so each of the three gets
        // its own.
        for (const char* domain : {"GLib", "GLib-GObject", "GLib-GIO"})
            handlers_.emplace_back(domain,
                                   g_log_set_handler(domain, complaints, &NoGLibComplaints::heard, nullptr));
    }
    ~NoGLibComplaints() {
        for (const auto& [domain, id] : handlers_)
            g_log_remove_handler(domain.c_str(), id);
    }
    // A copy would hold the same handler ids and remove them a second time when it went.
    NoGLibComplaints(const NoGLibComplaints&) = delete;
    NoGLibComplaints& operator=(const NoGLibComplaints&) = delete;

private:
    static constexpr auto complaints = GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
    // ADD_FAILURE records the complaint and lets the test run on, so a later expectation can still
    // show what went wrong.
    static void heard(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
        ADD_FAILURE() << domain << " complained: " << message;
    }

    // GLib needs both the domain and the id to remove a handler, so they are kept in pairs.
    std::vector<std::pair<std::string, guint>> handlers_;
};

// An object with a signal to emit: a GSimpleAction emits "activate" on g_action_activate.
Ref<GSimpleAction> newAction() {
    // Adopting takes over the one reference g_simple_action_new returns, so resetting the result
    // finalizes the action unless something else holds it. The null parameter type is why activate
    // passes no parameter.
    return Ref<GSimpleAction>::adopt(g_simple_action_new("kit", nullptr));
}

void activate(const Ref<GSimpleAction>& action) {
    g_action_activate(G_ACTION(action.get()), nullptr);
}

guint refCount(gpointer object) {
    return G_OBJECT(object)->ref_count;
}

// Whether a weakly watched object has been finalized.
struct Finalized {
    // GObject keeps the address of gone and writes through it when the object goes, so a Finalized
    // must stay where it is and outlive the object it watches.
    explicit Finalized(gpointer object) { g_object_weak_ref(G_OBJECT(object), note, &gone); }
    static void note(gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }
    bool gone = false;
};

TEST(SignalConnection, CallsItsHandlerUntilDestroyedAndThenFreesIt) {
    auto action = newAction();
    int calls = 0;
    // The lambda's copy of the token raises its count to 2. A count back at 1 shows that the
    // lambda itself was destroyed, not merely that it stopped being called.
    auto token = std::make_shared<int>();
    {
        auto connection =
            connect(action.get(), "activate", [&calls, token](GSimpleAction*, GVariant*) { ++calls; });
        activate(action);
        activate(action);
        EXPECT_TRUE(connection.connected());
    }
    activate(action);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(token.use_count(), 1) << "the handler went with its connection";
}

TEST(SignalConnection, MovingHandsTheHandlerOnAndDisconnectEndsItOnce) {
    NoGLibComplaints complaints;
    auto action = newAction();
    int calls = 0;
    SignalConnection kept;
    {
        auto first = connect(action.get(), "activate", [&calls](GSimpleAction*, GVariant*) { ++calls; });
        kept = std::move(first);
        EXPECT_FALSE(first.connected());
    }
    activate(action);
    EXPECT_EQ(calls, 1) << "the moved-from connection disconnected nothing";
    // GLib warns when asked to disconnect a handler id it no longer knows, so the second call must
    // do nothing or complaints fails the test.
    kept.disconnect();
    kept.disconnect();
    activate(action);
    EXPECT_EQ(calls, 1);
}

TEST(SignalConnection, OutlivesTheObjectItIsConnectedTo) {
    NoGLibComplaints complaints;
    auto token = std::make_shared<int>();
    SignalConnection connection;
    {
        auto action = newAction();
        Finalized watch(action.get());
        connection = connect(action.get(), "activate", [token](GSimpleAction*, GVariant*) {});
        action.reset();
        // This also shows that connecting took no reference to the action: one more would have
        // kept it alive past the reset.
        ASSERT_TRUE(watch.gone);
    }
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(token.use_count(), 1) << "the object freed the handler when it went";
    // The instance is gone by now, so disconnecting must not reach for it.
    connection.disconnect();
}

TEST(SignalConnection, ToAReceiverStopsOnceTheReceiverIsGoneAndNeedsNoHolding) {
    auto action = newAction();
    auto receiver = newAction();
    int calls = 0;
    auto token = std::make_shared<int>();
    // Nothing is kept from this call. With a receiver given, the handler's life is tied to that
    // object instead of to a connection held by the caller.
    connect(action.get(), "activate", receiver.get(),
            [&calls, token](GSimpleAction*, GVariant*) { ++calls; });
    activate(action);
    EXPECT_EQ(calls, 1);
    receiver.reset();
    activate(action);
    EXPECT_EQ(calls, 1) << "the handler ran after its receiver was finalized";
    // The emitter is still alive here, so it was the receiver's end that freed the handler.
    EXPECT_EQ(token.use_count(), 1);
}

TEST(SignalConnection, ToTheInstanceItselfLivesWithTheInstance) {
    auto action = newAction();
    int calls = 0;
    auto token = std::make_shared<int>();
    // If the handler held a reference to its own instance, the reset below would finalize nothing
    // and the token would stay at 2.
    connect(action.get(), "activate", action.get(), [&calls, token](GSimpleAction*, GVariant*) { ++calls; });
    activate(action);
    activate(action);
    EXPECT_EQ(calls, 2);
    action.reset();
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Ref, AdoptTakesOverTheReferenceAndRetainAddsOne) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    Finalized watch(object);
    {
        auto owner = Ref<GObject>::adopt(object);
        EXPECT_EQ(refCount(object), 1u);
        {
            auto second = Ref<GObject>::retain(object);
            // The count goes from 1 for owner to 2 with second and 3 with this copy.
            auto third = second;
            EXPECT_EQ(refCount(object), 3u);
            auto moved = std::move(third);
            EXPECT_EQ(refCount(object), 3u) << "moving hands the reference on";
            EXPECT_FALSE(third);
        }
        // second and moved gave back one reference each, 3 to 1; the emptied third gave back none.
        EXPECT_EQ(refCount(object), 1u);
    }
    EXPECT_TRUE(watch.gone);
}

TEST(Ref, RetainSinksAFloatingReferenceInsteadOfAddingOne) {
    // An initially unowned object starts with a count of 1 that is floating. Sinking claims that
    // one, so the count stays 1; a plain ref would make it 2 and the object would survive its
    // owner.
    GObject* object = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    ASSERT_TRUE(g_object_is_floating(object));
    Finalized watch(object);
    {
        auto owner = Ref<GObject>::retain(object);
        EXPECT_FALSE(g_object_is_floating(object));
        EXPECT_EQ(refCount(object), 1u);
    }
    EXPECT_TRUE(watch.gone);

    // A GVariant is no GObject and has its own calls for reference counting and sinking, so Ref
    // has to work for both kinds.
    GVariant* value = g_variant_new_int32(7);
    ASSERT_TRUE(g_variant_is_floating(value));
    auto held = Ref<GVariant>::retain(value);
    EXPECT_FALSE(g_variant_is_floating(held.get()));
    auto copy = held;
    EXPECT_EQ(g_variant_get_int32(copy.get()), 7);
}

TEST(Ref, ReleaseHandsTheReferenceToTheCaller) {
    auto owner = Ref<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    GObject* object = owner.release();
    EXPECT_FALSE(owner);
    EXPECT_EQ(refCount(object), 1u);
    // The released reference belongs to the test now; adopting it again lets it go at the end.
    auto again = Ref<GObject>::adopt(object);
}

TEST(Attach, TheValueGoesWithTheObject) {
    auto token = std::make_shared<int>(4);
    auto object = Ref<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    attach(object.get(), "kit-token", token);
    ASSERT_NE(attached<std::shared_ptr<int>>(object.get(), "kit-token"), nullptr);
    // attached answers a pointer to the stored shared_ptr, so the first star reaches that and the
    // second the 4 inside.
    EXPECT_EQ(**attached<std::shared_ptr<int>>(object.get(), "kit-token"), 4);
    EXPECT_EQ(token.use_count(), 2);
    object.reset();
    EXPECT_EQ(token.use_count(), 1);
}

// Turns the loop until a marker source has run, so that whatever was ready before it had its chance;
// the marker, ended by itself, comes back.
Source runPastAMarker() {
    bool ran = false;
    // The delay of 1 is longer than the 0 the tests here give their own sources, so those come due
    // first.
    auto marker = Source::timeout(1, [&ran]() -> gboolean {
        ran = true;
        return G_SOURCE_REMOVE;
    });
    EXPECT_TRUE(runUntil([&] { return ran; }));
    return marker;
}

TEST(Source, ARemovedSourceNeverRunsAndFreesItsCallback) {
    NoGLibComplaints complaints;
    int runs = 0;
    auto token = std::make_shared<int>();
    auto source = Source::timeout(0, [&runs, token]() -> gboolean {
        ++runs;
        // Left in place it would run again and again, so a removal that failed would show in runs.
        return G_SOURCE_CONTINUE;
    });
    source.reset();
    // The callback is freed by the reset itself, before the loop has turned.
    EXPECT_EQ(token.use_count(), 1);
    auto marker = runPastAMarker();
    EXPECT_EQ(runs, 0);
    // The marker ended by itself before its owner went: destroying it again is harmless.
    marker.reset();
}

TEST(Source, RunsUntilItsCallbackSaysRemove) {
    int runs = 0;
    // The first two runs make runs 1 and 2 and continue; the third makes it 3, which is not below
    // 3, and removes the source.
    auto source = Source::timeout(
        0, [&runs]() -> gboolean { return ++runs < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; });
    ASSERT_TRUE(runUntil([&] { return runs == 3; }));
    // These extra turns give a wrongly kept source the chance of a fourth run.
    runPastAMarker();
    EXPECT_EQ(runs, 3);
}

TEST(UniqueFd, ClosesItsDescriptorOnceUnlessReleased) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    {
        UniqueFd read(fds[0]);
        UniqueFd write(fds[1]);
        UniqueFd moved = std::move(write);
        EXPECT_FALSE(write);
        EXPECT_EQ(moved.get(), fds[1]);
        // After the release, closing is the test's job, and read must not close the number again
        // at the end of the block.
        EXPECT_EQ(::close(read.release()), 0) << "a released descriptor stays open";
    }
    // F_GETFD only queries the descriptor, so failing with EBADF means that moved closed it.
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(Error, HoldsWhatTheCallSetAndFreesItWhenReused) {
    Error error;
    EXPECT_FALSE(error);
    EXPECT_STREQ(error.message(), "unknown error");
    g_set_error(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "first");
    EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
    // g_set_error wants an empty slot: over an error already there it warns and keeps the old one.
    // So out() has to free and clear "first" before handing the slot out again.
    g_set_error(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "second");
    EXPECT_STREQ(error.message(), "second");
    Error moved = std::move(error);
    EXPECT_FALSE(error);
    EXPECT_STREQ(moved.message(), "second");
}

// An owner of asynchronous work, as the adapters are.
class Asker {
public:
    WeakPtr<Asker> weak() { return weak_.get(); }
    int answers = 0;

private:
    // Pointers from weak() must stop resolving once the Asker is destroyed; the owner-gone round
    // below depends on it.
    WeakPtrFactory<Asker> weak_{this};
};

// Completes a GTask on a later turn, calling `ready` as GIO would.
void completeSoon(AsyncReady ready) {
    auto task = Ref<GTask>::adopt(g_task_new(nullptr, nullptr, ready.callback, ready.data));
    // The task was made in this same turn, so GTask puts the callback off to a later one and keeps
    // itself alive until then. The local reference can go at once.
    g_task_return_boolean(task.get(), TRUE);
}

TEST(OnReady, ReachesItsOwnerWhileItLivesAndIsFreedEitherWay) {
    for (const bool ownerGone : {false, true}) {
        SCOPED_TRACE(ownerGone ? "owner gone" : "owner alive");
        auto asker = std::make_unique<Asker>();
        auto token = std::make_shared<int>();
        bool called = false;
        completeSoon(onReady(asker->weak(), [token, &called](Asker& self, GObject*, GAsyncResult* result) {
            called = true;
            self.answers += g_task_propagate_boolean(G_TASK(result), nullptr) ? 1 : 0;
        }));
        // Used only in the round where the owner lives; in the other it dangles after the reset.
        Asker* kept = asker.get();
        // The result is already on its way but the loop has not turned, so the callback finds its
        // owner gone.
        if (ownerGone)
            asker.reset();
        // called stays false when the owner is gone, so the token's count is the one sign of
        // completion both rounds share.
        ASSERT_TRUE(runUntil([&] { return token.use_count() == 1; })) << "the callback was never freed";
        EXPECT_EQ(called, !ownerGone);
        if (!ownerGone) {
            EXPECT_EQ(kept->answers, 1);
        }
    }
}

TEST(BusName, IsGivenUpWhenItsOwnerGoes) {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus: run under dbus-run-session (scripts/test does)";
    Error error;
    auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    ASSERT_TRUE(bus) << error.message();
    // The process id keeps test processes running side by side on one bus from competing for a
    // name.
    const std::string name = "com.pelloro.KitTest" + std::to_string(getpid());
    // Asks the bus itself, not the owner object. A failed call leaves reply empty and counts as
    // not owned.
    auto hasOwner = [&] {
        auto reply = Ref<GVariant>::adopt(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr));
        gboolean owned = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &owned);
        return owned != FALSE;
    };
    bool acquired = false;
    auto owning = ownName(bus.get(), name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                          [&](GDBusConnection*, const char*) { acquired = true; }, {});
    // The name is acquired through the main loop, so it has to turn before the bus is asked.
    ASSERT_TRUE(runUntil([&] { return acquired; }));
    EXPECT_TRUE(hasOwner());
    owning.reset();
    // No loop turn comes between, so the reset itself must have given the name up.
    EXPECT_FALSE(hasOwner());
}

} // namespace
} // namespace pelloro
