// The built app as a user's desktop runs it: the real Pelloro.app executable started as a process with
// its own Xvfb, its own session bus and its own home folder, watched through its log. These tests
// start, stop and click the app from outside; they skip, saying why, where Xvfb or dbus-daemon is
// missing or the bundle was not built.
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Support/BuildFolder.h"
#include "Support/DevService.h"
#include "Support/MainLoop.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateXServer.h"
#include "Support/WaylandCompositor.h"
#include "Support/WindowManager.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

const fs::path appProgram = pelloro::buildFolder() / "Pelloro.app/Contents/MacOS/Pelloro";

// A stand-in for the desktop's tray: it owns the StatusNotifierWatcher name, records who registers and,
// like a panel's watcher, says a host is registered.
class FakeWatcher {
public:
    explicit FakeWatcher(GDBusConnection* connection) {
        static const char* xml = R"xml(<node>
          <interface name="org.kde.StatusNotifierWatcher">
            <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
            <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
            <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
            <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
            <property name="ProtocolVersion" type="i" access="read"/>
          </interface>
        </node>)xml";
        node_.reset(g_dbus_node_info_new_for_xml(xml, nullptr));
        static const GDBusInterfaceVTable vtable = {
            &FakeWatcher::methodCall, &FakeWatcher::getProperty, nullptr, {}};
        Error error;
        registration_ =
            registerObject(connection, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this, error);
        owning_ = ownName(connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                          [this](GDBusConnection*, const char*) { owned = true; }, {});
    }
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    bool owned = false;
    // The connection that registered an item, and under which service name.
    std::string itemSender;
    std::string itemService;

private:
    static GVariant* getProperty(GDBusConnection*, const char*, const char*, const char*,
                                 const char* property, GError** error, gpointer data) {
        auto* self = static_cast<FakeWatcher*>(data);
        const std::string_view name(property);
        if (name == "IsStatusNotifierHostRegistered")
            return g_variant_new_boolean(TRUE);
        if (name == "ProtocolVersion")
            return g_variant_new_int32(0);
        if (name == "RegisteredStatusNotifierItems") {
            const char* services[] = {self->itemService.c_str(), nullptr};
            return g_variant_new_strv(services, self->itemService.empty() ? 0 : 1);
        }
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
        return nullptr;
    }
    static void methodCall(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeWatcher*>(data);
        if (std::string_view(method) == "RegisterStatusNotifierItem") {
            const char* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            self->itemSender = sender;
            self->itemService = service;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    NodeInfoPtr node_;
    ObjectRegistration registration_;
    BusName owning_;
};

// The app as a process, with everything it writes collected line by line.
class AppProcess {
public:
    AppProcess(char** environment, const std::vector<std::string>& arguments) {
        const auto launcher = Ref<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
        g_subprocess_launcher_set_environ(launcher.get(), environment);
        std::vector<const char*> argv{appProgram.c_str()};
        for (const auto& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        Error error;
        process_ =
            Ref<GSubprocess>::adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
        if (!process_) {
            ADD_FAILURE() << "the app did not start: " << error.message();
            return;
        }
        state_ = std::make_shared<State>();
        state_->lines = Ref<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
        readNext(state_);
        const auto ready =
            onReady([weak = std::weak_ptr<State>(state_)](GObject* source, GAsyncResult* result) {
                if (auto alive = weak.lock()) {
                    g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
                    alive->exited = true;
                    alive->status = g_subprocess_get_if_exited(G_SUBPROCESS(source))
                                        ? g_subprocess_get_exit_status(G_SUBPROCESS(source))
                                        : -1;
                }
            });
        g_subprocess_wait_async(process_.get(), nullptr, ready.callback, ready.data);
    }
    ~AppProcess() {
        if (process_ && !state_->exited) {
            g_subprocess_force_exit(process_.get());
            g_subprocess_wait(process_.get(), nullptr, nullptr);
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return static_cast<bool>(process_); }
    // Waits until a line holds `text`.
    bool waitFor(const std::string& text) {
        return runUntil([&] { return has(text) || (state_->exited && state_->eof); }) && has(text);
    }
    bool has(const std::string& text) const {
        return state_ && state_->output.find(text) != std::string::npos;
    }
    // How many times `text` was written.
    int count(const std::string& text) const {
        int found = 0;
        for (auto at = state_->output.find(text); at != std::string::npos;
             at = state_->output.find(text, at + 1))
            ++found;
        return found;
    }
    // Waits until `text` was written `times` times in all.
    bool waitForCount(const std::string& text, int times) {
        return runUntil([&] { return count(text) >= times || (state_->exited && state_->eof); }) &&
               count(text) >= times;
    }
    bool waitForExit() {
        return runUntil([&] { return state_->exited && state_->eof; });
    }
    int status() const { return state_->status; }
    const std::string& output() const { return state_->output; }
    void signal(int number) { g_subprocess_send_signal(process_.get(), number); }
    // The names of the app's threads now.
    std::vector<std::string> threads() const {
        std::vector<std::string> names;
        const char* id = process_ ? g_subprocess_get_identifier(process_.get()) : nullptr;
        std::error_code error;
        for (const auto& task : fs::directory_iterator(fs::path("/proc") / (id ? id : "-") / "task", error)) {
            gchar* name = nullptr;
            if (g_file_get_contents((task.path() / "comm").c_str(), &name, nullptr, nullptr))
                names.emplace_back(g_strchomp(name));
            g_free(name);
        }
        return names;
    }

private:
    struct State {
        Ref<GDataInputStream> lines;
        std::string output;
        bool eof = false;
        bool exited = false;
        int status = -1;
    };

    static void readNext(const std::shared_ptr<State>& state) {
        const auto ready =
            onReady([weak = std::weak_ptr<State>(state)](GObject* source, GAsyncResult* result) {
                const GFreePtr<> line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source),
                                                                           result, nullptr, nullptr));
                auto alive = weak.lock();
                if (!alive)
                    return;
                if (!line) {
                    alive->eof = true;
                    return;
                }
                alive->output += line.get();
                alive->output += '\n';
                readNext(alive);
            });
        g_data_input_stream_read_line_async(state->lines.get(), G_PRIORITY_DEFAULT, nullptr, ready.callback,
                                            ready.data);
    }

    Ref<GSubprocess> process_;
    std::shared_ptr<State> state_;
};

// This process's environment for an app in its own `home` on the session bus at `bus`, its debug log on.
char** homeEnvironment(const fs::path& home, const std::string& bus) {
    char** env = g_environ_unsetenv(g_get_environ(), "PELLORO_RESOURCES");
    env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
    env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / ".config").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_DATA_HOME", (home / ".local/share").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / ".cache").c_str(), TRUE);
    env = g_environ_setenv(env, "NO_AT_BRIDGE", "1", TRUE);
    env = g_environ_setenv(env, "GTK_USE_PORTAL", "0", TRUE);
    return g_environ_setenv(env, "G_MESSAGES_DEBUG", "com.pelloro.mac", TRUE);
}

class AppOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(appProgram))
            GTEST_SKIP() << "the app bundle is not built (" << appProgram
                         << "): build the PelloroBundle target";
        std::string why;
        // Room for the panel at its first size with the screen around it to click in.
        x_ = PrivateXServer::start(why, "1600x1000x24");
        if (!x_)
            GTEST_SKIP() << why;
        // The panel floats, takes the focus and hides on a click elsewhere as a window manager lets it.
        manager_ = WindowManager::start(*x_, why);
        if (!manager_)
            GTEST_SKIP() << why;
        if (!PrivateXServer::has("dbus-daemon"))
            GTEST_SKIP() << "dbus-daemon is not installed; the desktop tests need a session bus of their own";
        bus_ = PrivateBus::start(why);
        ASSERT_TRUE(bus_) << why;
        connection_ = bus_->connect();
        ASSERT_TRUE(connection_);

        char pattern[] = "/tmp/pelloro-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        for (const char* folder : {".config", ".local/share", ".cache", "runtime"})
            fs::create_directories(home_ / folder);
        chmod((home_ / "runtime").c_str(), 0700);
    }
    void TearDown() override {
        if (connection_)
            g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        connection_.reset();
        bus_.reset();
        manager_.reset();
        x_.reset();
        if (!home_.empty()) {
            std::error_code ignored;
            fs::remove_all(home_, ignored);
        }
    }

    // The environment of an app on this test's X server and bus, in its own home.
    char** environment() const {
        char** env = homeEnvironment(home_, bus_->address());
        env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
        env = g_environ_setenv(env, "DISPLAY", x_->name().c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), TRUE);
        env = g_environ_setenv(env, "GDK_BACKEND", "x11", TRUE);
        return env;
    }

    std::unique_ptr<AppProcess> start(const std::vector<std::string>& arguments = {"--background"},
                                      bool withBus = true) {
        char** env = environment();
        if (!withBus)
            env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS",
                                   ("unix:path=" + (home_ / "runtime/no-bus").string()).c_str(), TRUE);
        auto app = std::make_unique<AppProcess>(env, arguments);
        g_strfreev(env);
        return app;
    }

    // Calls `method` on an object of the app's connection and waits for the answer; empty on error.
    Ref<GVariant> call(const std::string& destination, const char* path, const char* interface,
                       const char* method, GVariant* parameters) {
        return callAndWait(connection_.get(), destination, path, interface, method, parameters);
    }

    // The tray menu's rows as the tray host reads them: id and label, in order.
    std::vector<std::pair<std::int32_t, std::string>> trayMenu(const FakeWatcher& watcher) {
        std::vector<std::pair<std::int32_t, std::string>> rows;
        const auto layout = call(watcher.itemSender, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (!layout)
            return rows;
        GVariant* root = nullptr;
        guint revision = 0;
        g_variant_get(layout.get(), "(u@(ia{sv}av))", &revision, &root);
        const auto children =
            Ref<GVariant>::adopt(g_variant_get_child_value(Ref<GVariant>::adopt(root).get(), 2));
        for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
            const auto boxed = Ref<GVariant>::adopt(g_variant_get_child_value(children.get(), i));
            const auto node = Ref<GVariant>::adopt(g_variant_get_variant(boxed.get()));
            std::int32_t id = 0;
            GVariant* properties = nullptr;
            g_variant_get(node.get(), "(i@a{sv}av)", &id, &properties, nullptr);
            const auto ownedProperties = Ref<GVariant>::adopt(properties);
            const char* label = nullptr;
            if (g_variant_lookup(properties, "label", "&s", &label))
                rows.emplace_back(id, label);
        }
        return rows;
    }

    // Clicks the tray menu's row with `label`; false when the menu has none.
    bool clickTrayRow(const FakeWatcher& watcher, const std::string& label) {
        for (const auto& [id, rowLabel] : trayMenu(watcher)) {
            if (rowLabel == label) {
                call(watcher.itemSender, "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
                return true;
            }
        }
        return false;
    }

    // Waits until a shown top-level window has the title `title`.
    // xdotool's search gives up on an X error from a window that went away while it looked, which a
    // slow run meets; that search is made again.
    bool waitForWindow(const std::string& title) {
        std::string output;
        bool found = false;
        for (int attempt = 0; attempt < 5 && !found; ++attempt) {
            output.clear();
            found = x_->run({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^" + title + "$"},
                            &output);
            if (output.find("X Error") == std::string::npos)
                break;
        }
        EXPECT_TRUE(found) << "no window \"" << title << "\": " << output;
        return found;
    }

    // Types keys as the user does, into the window with the keyboard focus.
    void type(const std::vector<std::string>& keys) {
        std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        std::string output;
        EXPECT_TRUE(x_->run(argv, &output)) << output;
    }

    std::unique_ptr<PrivateXServer> x_;
    std::unique_ptr<WindowManager> manager_;
    std::unique_ptr<PrivateBus> bus_;
    Ref<GDBusConnection> connection_;
    fs::path home_;
};

TEST_F(AppOnDesktop, StartsLogsLaunchedAndEndsCleanlyOnSigterm) {
    auto app = start();
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    EXPECT_TRUE(app->has("step launched")) << app->output();

    app->signal(SIGTERM);
    ASSERT_TRUE(app->waitForExit());
    EXPECT_EQ(app->status(), 0);
    EXPECT_TRUE(app->has("app: quitting")) << app->output();
    // --background marks the first run done in the app's own defaults file, and the launch report
    // waits in the report queue file for the service.
    EXPECT_TRUE(fs::exists(home_ / ".config/pelloro/defaults.json"));
    gchar* queued = nullptr;
    ASSERT_TRUE(g_file_get_contents((home_ / ".local/share/Pelloro/reports.json").c_str(), &queued, nullptr,
                                    nullptr));
    EXPECT_NE(std::string(queued).find("\"launched\""), std::string::npos) << queued;
    g_free(queued);
}

// A hidden panel costs next to nothing: WebKit's monitor of the system's memory, a thread reading
// /proc every few seconds, does not run in the app.
TEST_F(AppOnDesktop, TheWebEnginesMemoryMonitorDoesNotRunInTheApp) {
    auto app = start();
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    std::vector<std::string> threads;
    const auto named = [&threads](const char* name) {
        return std::find(threads.begin(), threads.end(), name) != threads.end();
    };
    // The monitor would start with WebKit's first context, before its processes' IPC threads.
    ASSERT_TRUE(runUntil([&] {
        threads = app->threads();
        return named("ReceiveQueue");
    })) << "the web engine's processes never started";
    EXPECT_FALSE(named("PressureMonitor"));
}

TEST_F(AppOnDesktop, TheOfflineUpdateCheckTakesTheProcessAndStartsNothing) {
    auto app =
        start({"--verify-update", (home_ / "missing.zip").string(), (home_ / "missing.json").string()});
    ASSERT_TRUE(app->waitForExit());
    EXPECT_EQ(app->status(), 1);
    EXPECT_TRUE(app->has("✗ the app would refuse this update: ")) << app->output();
    EXPECT_FALSE(app->has("launched")) << app->output();
    EXPECT_FALSE(fs::exists(home_ / ".config/pelloro/defaults.json"));

    // With fewer paths the app launches as usual.
    auto launched = start({"--background", "--verify-update", (home_ / "missing.zip").string()});
    EXPECT_TRUE(launched->waitFor("app: launched")) << launched->output();
}

TEST_F(AppOnDesktop, ASecondStartHandsItsFlagsToTheRunningCopy) {
    auto first = start({"--background"});
    ASSERT_TRUE(first->waitFor("app: launched")) << first->output();

    // The command a desktop without a global shortcut binds to a key.
    auto toggle = start({"--toggle"});
    ASSERT_TRUE(toggle->waitForExit());
    EXPECT_EQ(toggle->status(), 0);
    EXPECT_TRUE(first->waitFor("shown (command)")) << first->output();

    auto settings = start({"--settings"});
    ASSERT_TRUE(settings->waitForExit());
    EXPECT_TRUE(waitForWindow("Pelloro Settings")) << first->output();
    EXPECT_FALSE(first->has("shown (reopen)")) << first->output();

    first->signal(SIGTERM);
    EXPECT_TRUE(first->waitForExit());
}

TEST_F(AppOnDesktop, ASecondCopyQuitsAndBringsTheFirstForward) {
    auto first = start();
    ASSERT_TRUE(first->waitFor("app: launched")) << first->output();

    auto second = start({});
    ASSERT_TRUE(second->waitForExit());
    EXPECT_EQ(second->status(), 0);
    EXPECT_TRUE(second->has("another copy is running: quitting")) << second->output();
    EXPECT_FALSE(second->has("app: launched")) << second->output();
    // The running copy takes the second start as a reopen: it shows the panel.
    EXPECT_TRUE(first->waitFor("shown (reopen)")) << first->output();

    first->signal(SIGINT);
    ASSERT_TRUE(first->waitForExit());
    EXPECT_EQ(first->status(), 0);
}

TEST_F(AppOnDesktop, TheBrowsersSignInCallbackReachesTheRunningCopyThroughTheSchemeHandler) {
    PELLORO_START_DEVSERVICE_OR_SKIP(service);
    const auto devservice = DevService::program();
    ASSERT_TRUE(devservice);
    // A fresh home: no handler of pelloro-mac: and no default of any kind until the app registers
    // itself, so the browser's hand-back finds the app through GIO's own lookup alone.
    ASSERT_FALSE(fs::exists(home_ / ".config/mimeapps.list"));
    ASSERT_FALSE(fs::exists(home_ / ".local/share/applications"));

    char** env = environment();
    env = g_environ_setenv(env, "PELLORO_BASE", service->url().c_str(), TRUE);
    env = g_environ_setenv(env, "PELLORO_DOWNLOAD_HOST", service->url().c_str(), TRUE);
    auto app = std::make_unique<AppProcess>(env, std::vector<std::string>{"--background"});
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();

    // A sign-in the service started for someone else: the browser follows it to its callback and the
    // desktop starts the app with it, which hands it to the running copy, which was not waiting.
    SoupHttpClient http;
    const auto started =
        sendAndWait(http, {.url = service->url("/api/mac/google?state=someone&return=/inbox")});
    const auto* redirect = std::get_if<HttpResponse>(&started);
    ASSERT_TRUE(redirect && redirect->status == 302);
    std::string consent;
    for (const auto& [name, value] : redirect->headers)
        if (g_ascii_strcasecmp(name.c_str(), "Location") == 0)
            consent = service->url(value);
    const auto launcher = Ref<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_set_environ(launcher.get(), env);
    g_strfreev(env);
    Error error;
    const auto browser = Ref<GSubprocess>::adopt(g_subprocess_launcher_spawn(
        launcher.get(), error.out(), devservice->c_str(), "--browse", consent.c_str(), nullptr));
    ASSERT_TRUE(browser) << error.message();
    ASSERT_TRUE(g_subprocess_wait_check(browser.get(), nullptr, error.out())) << error.message();

    EXPECT_TRUE(app->waitFor("sign-in callback with no sign-in waiting: ignored")) << app->output();
    const auto finished =
        sendAndWait(http, {.url = service->url("/_control/requests?path=/api/mac/google/finish")});
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(finished));
    EXPECT_EQ(std::get<HttpResponse>(finished).body, "[]") << "a callback nobody waited for was finished";

    app->signal(SIGTERM);
    EXPECT_TRUE(app->waitForExit());
}

TEST_F(AppOnDesktop, WithoutASessionBusALockFileKeepsOneCopy) {
    auto first = start({"--background"}, false);
    ASSERT_TRUE(first->waitFor("app: launched")) << first->output();
    EXPECT_TRUE(first->has("a lock file keeps one copy running")) << first->output();
    EXPECT_TRUE(fs::exists(home_ / "runtime/com.pelloro.mac.lock"));

    auto second = start({}, false);
    ASSERT_TRUE(second->waitForExit());
    EXPECT_EQ(second->status(), 0);
    EXPECT_TRUE(second->has("another copy is running: quitting")) << second->output();

    // The lock goes with the process: once the first copy has ended, a new one runs.
    first->signal(SIGTERM);
    ASSERT_TRUE(first->waitForExit());
    auto third = start({"--background"}, false);
    EXPECT_TRUE(third->waitFor("app: launched")) << third->output();
}

TEST_F(AppOnDesktop, TheTrayItemRegistersWithItsMenuAndItsRowsWork) {
    FakeWatcher watcher(connection_.get());
    ASSERT_TRUE(runUntil([&] { return watcher.owned; }));
    auto app = start();
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    ASSERT_TRUE(runUntil([&] { return !watcher.itemSender.empty(); })) << "the item never registered";

    // The menu as the tray host reads it.
    const auto rows = trayMenu(watcher);
    std::vector<std::string> labels;
    std::int32_t quitId = -1;
    for (const auto& [id, label] : rows) {
        labels.push_back(label);
        if (label == "Quit Pelloro")
            quitId = id;
    }
    EXPECT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "Open Pelloro");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Settings…"), labels.end());

    // A plain click on the item toggles the panel, with the source "menu bar".
    call(watcher.itemSender, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
         g_variant_new("(ii)", 0, 0));
    EXPECT_TRUE(app->waitFor("shown (menu bar)")) << app->output();

    // Quit Pelloro in the tray menu ends the app.
    ASSERT_GE(quitId, 0);
    call(watcher.itemSender, "/MenuBar", "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", quitId, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_TRUE(app->waitForExit());
    EXPECT_EQ(app->status(), 0);
    EXPECT_TRUE(app->has("app: quitting")) << app->output();
}

// The global shortcut needs the shortcut controller, which registers the hot key at launch.
bool shortcutControllerMissing(const AppProcess& app) {
    return app.has("no shortcut controller yet");
}

TEST_F(AppOnDesktop, TheGlobalShortcutReachesThePanel) {
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; it presses the shortcut";
    auto app = start();
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    if (shortcutControllerMissing(*app))
        GTEST_SKIP() << "the app registers no global shortcut yet (no shortcut controller in this build)";

    std::string output;
    ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+super+m"}, &output)) << output;
    ASSERT_TRUE(app->waitFor("shown (shortcut)")) << app->output();

    // The second press finds the panel in front and hides it, although the shortcut's own keyboard grab
    // takes GTK's focus flag away for the length of the press.
    ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+super+m"}, &output)) << output;
    EXPECT_TRUE(app->waitFor("panel: hidden (shortcut)")) << app->output();
    EXPECT_FALSE(app->has("hidden (click away)")) << app->output();
}

// What the test sees of the desktop's windows, through a connection of its own.
class Desktop {
public:
    // Windows come and go under the test's feet: asking about one that went is no failure.
    explicit Desktop(const std::string& name)
        : display_(XOpenDisplay(name.c_str())),
          previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {
        if (display_)
            watch(DefaultRootWindow(display()));
    }
    ~Desktop() { XSetErrorHandler(previous_); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    Display* display() const { return display_.get(); }

    // Another program's window over the whole screen.
    Window coverScreen() {
        Display* x = display();
        const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1600, 1000, 0, 0, 0xffffff);
        XMapWindow(x, window);
        XSync(x, False);
        return window;
    }
    // Hears the window's property and geometry changes, which `waitUntil` wakes on.
    void watch(Window window) {
        XSelectInput(display(), window, PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask);
        XSync(display(), False);
    }
    // Waits, woken by the X events of the windows watched, until `done` holds; gives up after 20 s
    // without an event (a safety net, never a measurement).
    bool waitUntil(const std::function<bool()>& done) {
        while (!done()) {
            pollfd connection{ConnectionNumber(display()), POLLIN, 0};
            if (XPending(display()) == 0 && poll(&connection, 1, 20000) <= 0)
                return done();
            while (XPending(display()) > 0) {
                XEvent event;
                XNextEvent(display(), &event);
            }
        }
        return true;
    }

    // The window with the keyboard focus, as the window manager says.
    Window active() const {
        const auto values = property(DefaultRootWindow(display()), "_NET_ACTIVE_WINDOW");
        return values.empty() ? 0 : static_cast<Window>(values.front());
    }
    // A property's 32-bit values (atoms, cardinals, windows).
    std::vector<unsigned long> property(Window window, const char* name) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display(), window, XInternAtom(display(), name, False), 0, 64, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        const Owned<unsigned char, XFree> owned(data);
        std::vector<unsigned long> values;
        for (unsigned long i = 0; data && format == 32 && i < count; ++i)
            values.push_back(static_cast<unsigned long>(reinterpret_cast<long*>(data)[i]) & 0xFFFFFFFFUL);
        return values;
    }
    std::string text(Window window, const char* name) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display(), window, XInternAtom(display(), name, False), 0, 256, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        const Owned<unsigned char, XFree> owned(data);
        return data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    }
    bool hasState(Window window, const char* state) const {
        const auto states = property(window, "_NET_WM_STATE");
        return std::count(states.begin(), states.end(), XInternAtom(display(), state, False)) == 1;
    }
    // Where the window lies on the root, and its size.
    XRectangle frame(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display(), window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
        return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
                static_cast<unsigned short>(attributes.height)};
    }
    // The window's frame without the band its shadow takes where a compositor runs (_GTK_FRAME_EXTENTS).
    XRectangle body(Window window) const {
        XRectangle area = frame(window);
        if (const auto band = property(window, "_GTK_FRAME_EXTENTS"); band.size() == 4) {
            area.x = static_cast<short>(area.x + band[0]);
            area.y = static_cast<short>(area.y + band[2]);
            area.width = static_cast<unsigned short>(area.width - band[0] - band[1]);
            area.height = static_cast<unsigned short>(area.height - band[2] - band[3]);
        }
        return area;
    }
    // The first window, depth first from the root, whose WM_WINDOW_ROLE is `role`; 0 for none.
    Window withRole(const std::string& role, Window from = 0) const {
        if (from == 0)
            from = DefaultRootWindow(display());
        if (text(from, "WM_WINDOW_ROLE") == role)
            return from;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display(), from, &root, &parent, &children, &count))
            return 0;
        const Owned<Window, XFree> owned(children);
        for (unsigned i = 0; i < count; ++i)
            if (const Window found = withRole(role, children[i]))
                return found;
        return 0;
    }
    // The place in the root's stacking order (bottom first) of the window manager's frame around `client`.
    int stackingIndex(Window client) const {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display(), DefaultRootWindow(display()), &root, &parent, &children, &count);
        const Owned<Window, XFree> owned(children);
        Window top = client;
        for (;;) {
            Window r = 0, up = 0, *inner = nullptr;
            unsigned n = 0;
            XQueryTree(display(), top, &r, &up, &inner, &n);
            if (inner)
                XFree(inner);
            if (up == root || up == 0)
                break;
            top = up;
        }
        const auto at = std::find(children, children + count, top);
        return at == children + count ? -1 : static_cast<int>(at - children);
    }

private:
    XDisplayPtr display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// How many of the pixels read, every 4th across and down `area` of `drawable`, are each colour (red,
// green and blue; a window's alpha is left out).
std::map<unsigned long, int> colours(Display* display, Drawable drawable, const XRectangle& area) {
    std::map<unsigned long, int> counts;
    XImage* image = XGetImage(display, drawable, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
    if (!image)
        return counts;
    for (int y = 0; y < area.height; y += 4)
        for (int x = 0; x < area.width; x += 4)
            ++counts[XGetPixel(image, x, y) & 0xFFFFFFUL];
    XDestroyImage(image);
    return counts;
}

// The shortcut, Esc, the pin, a click in another program's window and full screen, on a desktop with
// a window manager and another program's window under the panel.
TEST_F(AppOnDesktop, ThePanelFloatsOverAnotherWindowHidesAndGoesFullScreen) {
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; it presses the keys and clicks";
    Desktop desktop(x_->name());
    ASSERT_TRUE(desktop.display());
    const Window other = desktop.coverScreen();

    auto app = start();
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    if (shortcutControllerMissing(*app))
        GTEST_SKIP() << "the app registers no global shortcut yet (no shortcut controller in this build)";
    auto press = [&](const std::string& keys) {
        std::string output;
        ASSERT_TRUE(x_->run({"xdotool", "key", keys}, &output)) << output;
    };
    auto click = [&](int atX, int atY) {
        std::string output;
        ASSERT_TRUE(x_->run({"xdotool", "mousemove", std::to_string(atX), std::to_string(atY), "click", "1"},
                            &output))
            << output;
    };

    // The shortcut shows the panel, above the other window, floating on every workspace.
    press("ctrl+super+m");
    ASSERT_TRUE(app->waitForCount("shown (shortcut)", 1)) << app->output();
    ASSERT_TRUE(desktop.waitUntil([&] {
        return desktop.text(desktop.active(), "WM_WINDOW_ROLE") == "panel";
    })) << "the panel never took the focus";
    const Window panel = desktop.active();
    desktop.watch(panel);
    EXPECT_TRUE(desktop.hasState(panel, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(desktop.hasState(panel, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(desktop.hasState(panel, "_NET_WM_STATE_SKIP_PAGER"));
    EXPECT_EQ(desktop.property(panel, "_NET_WM_DESKTOP"), std::vector<unsigned long>{0xFFFFFFFFUL})
        << "sticky";
    EXPECT_GT(desktop.stackingIndex(panel), desktop.stackingIndex(other));
    const XRectangle frame = desktop.frame(panel);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, 1600);
    EXPECT_LE(frame.y + frame.height, 1000);
    EXPECT_GE(frame.width, 420);
    EXPECT_GE(frame.height, 480);

    // Esc hides it; the shortcut brings it back.
    press("Escape");
    ASSERT_TRUE(app->waitFor("panel: hidden (esc)")) << app->output();
    press("ctrl+super+m");
    ASSERT_TRUE(app->waitForCount("shown (shortcut)", 2)) << app->output();
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.active() == panel; }));

    // The full-screen key: a window of the screen's size; Esc brings the panel back, the page not reloaded.
    press("ctrl+super+f");
    ASSERT_TRUE(app->waitFor("in full screen (keyboard)")) << app->output();
    ASSERT_TRUE(desktop.waitUntil([&] {
        return desktop.active() != panel && desktop.hasState(desktop.active(), "_NET_WM_STATE_FULLSCREEN");
    })) << "no full-screen window took the focus";
    const Window full = desktop.active();
    desktop.watch(full);
    ASSERT_TRUE(desktop.waitUntil([&] {
        const XRectangle area = desktop.frame(full);
        return area.x == 0 && area.y == 0 && area.width == 1600 && area.height == 1000;
    }));
    EXPECT_FALSE(desktop.hasState(full, "_NET_WM_STATE_SKIP_TASKBAR")) << "a regular window in full screen";
    press("Escape");
    ASSERT_TRUE(app->waitFor("out of full screen")) << app->output();
    ASSERT_TRUE(desktop.waitUntil([&] {
        return desktop.text(desktop.active(), "WM_WINDOW_ROLE") == "panel";
    })) << app->output();
    EXPECT_FALSE(app->has("reload")) << app->output();

    // Back from full screen the panel keeps the focus for a moment; shown anew, a click in the other
    // window hides it.
    press("Escape");
    ASSERT_TRUE(app->waitForCount("panel: hidden (esc)", 2)) << app->output();
    press("ctrl+super+m");
    ASSERT_TRUE(app->waitForCount("shown (shortcut)", 3)) << app->output();
    ASSERT_TRUE(
        desktop.waitUntil([&] { return desktop.text(desktop.active(), "WM_WINDOW_ROLE") == "panel"; }));
    // Where it was before the trip, and the click lands on the other window, in the corner farthest
    // from the panel.
    const XRectangle after = desktop.frame(desktop.active());
    EXPECT_EQ(std::tuple(after.x, after.y, after.width, after.height),
              std::tuple(frame.x, frame.y, frame.width, frame.height));
    const int farX = after.x + after.width / 2 < 800 ? 1595 : 5;
    const int farY = after.y + after.height / 2 < 500 ? 995 : 5;
    click(farX, farY);
    EXPECT_TRUE(app->waitFor("panel: hidden (click away)"))
        << "clicked at " << farX << "," << farY << "; the panel at " << after.x << "," << after.y << " "
        << after.width << "x" << after.height << "\n"
        << app->output();
}

TEST_F(AppOnDesktop, APinnedPanelStaysUpOnAClickInAnotherWindow) {
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; it presses the keys and clicks";
    FakeWatcher watcher(connection_.get());
    ASSERT_TRUE(runUntil([&] { return watcher.owned; }));
    Desktop desktop(x_->name());
    ASSERT_TRUE(desktop.display());
    const Window other = desktop.coverScreen();
    auto app = start();
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    ASSERT_TRUE(runUntil([&] { return !watcher.itemSender.empty(); })) << "the item never registered";
    if (shortcutControllerMissing(*app))
        GTEST_SKIP() << "the app registers no global shortcut yet (no shortcut controller in this build)";

    std::string output;
    ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+super+m"}, &output)) << output;
    ASSERT_TRUE(app->waitFor("shown (shortcut)")) << app->output();
    ASSERT_TRUE(
        desktop.waitUntil([&] { return desktop.text(desktop.active(), "WM_WINDOW_ROLE") == "panel"; }));
    const Window panel = desktop.active();
    const XRectangle frame = desktop.frame(panel);
    // The pin: the strip's first button, 10 points in from the leading edge, in the middle of the band.
    const std::string pinX = std::to_string(frame.x + 22), pinY = std::to_string(frame.y + 16);
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", pinX, pinY, "click", "1"}, &output)) << output;
    ASSERT_TRUE(app->waitFor("step keep open {on: true}")) << app->output();
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "5", "5", "click", "1"}, &output)) << output;
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.active() == other; }));

    // A click on the tray item after that finds the panel up, not key: it shows it again.
    call(watcher.itemSender, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
         g_variant_new("(ii)", 0, 0));
    EXPECT_TRUE(app->waitFor("shown (menu bar)")) << app->output();
    EXPECT_FALSE(app->has("hidden")) << app->output();
    XWindowAttributes attributes{};
    XGetWindowAttributes(desktop.display(), panel, &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(AppOnDesktop, AShortcutHeldByAnotherProgramIsReportedTaken) {
    // Another X client holds ⌃⌘M (Control+Super+M) with every lock-key variant before the app starts.
    XDisplayPtr other(XOpenDisplay(x_->name().c_str()));
    ASSERT_TRUE(other);
    const auto keycode = XKeysymToKeycode(other.get(), XStringToKeysym("m"));
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(other.get(), keycode, ControlMask | Mod4Mask | locks, DefaultRootWindow(other.get()), True,
                 GrabModeAsync, GrabModeAsync);
    XSync(other.get(), False);

    auto app = start();
    const bool launched = app->waitFor("app: launched");
    other.reset();
    ASSERT_TRUE(launched) << app->output();
    if (shortcutControllerMissing(*app))
        GTEST_SKIP() << "the app registers no global shortcut yet (no shortcut controller in this build)";
    EXPECT_TRUE(app->waitFor("shortcut not registered")) << app->output();
    // The warning's details wait in the report queue file.
    gchar* queued = nullptr;
    ASSERT_TRUE(g_file_get_contents((home_ / ".local/share/Pelloro/reports.json").c_str(), &queued, nullptr,
                                    nullptr));
    const std::string reports = queued;
    g_free(queued);
    EXPECT_NE(reports.find("\"shortcut not registered\""), std::string::npos) << reports;
    EXPECT_NE(reports.find("\"taken\""), std::string::npos) << reports;
}

// The window manager's close button on the top-level window titled `title`: the WM_DELETE_WINDOW
// request a window manager sends.
// The window titled `title` at or below `window`: a window manager puts each client window inside a
// frame of its own.
Window windowTitled(Display* x, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(x, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match)
            return window;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = windowTitled(x, children[i], title);
    if (children)
        XFree(children);
    return found;
}

bool askToClose(const std::string& display, const std::string& title) {
    XDisplayPtr x(XOpenDisplay(display.c_str()));
    if (!x)
        return false;
    const Window found = windowTitled(x.get(), DefaultRootWindow(x.get()), title);
    if (!found)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = found;
    event.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.get(), found, False, NoEventMask, &event);
    XSync(x.get(), False);
    return true;
}

TEST_F(AppOnDesktop, SettingsOpensFromTheCommandLine) {
    auto app = start({"--settings"});
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    EXPECT_TRUE(waitForWindow("Pelloro Settings")) << app->output();
    EXPECT_TRUE(app->waitFor("step settings opened")) << app->output();
    // Neither the first run's Welcome nor the move offer is what --settings asked for.
    EXPECT_FALSE(app->has("first run shown")) << app->output();
    EXPECT_FALSE(app->has("move to Applications offered")) << app->output();
}

// The app on Settings, recording a new shortcut there, typed into as the user types.
class RecordingInSettings : public AppOnDesktop {
protected:
    void SetUp() override {
        AppOnDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!PrivateXServer::has("xdotool"))
            GTEST_SKIP() << "xdotool is not installed; it types the keys";
        app = start({"--settings"});
        ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
        if (shortcutControllerMissing(*app))
            GTEST_SKIP() << "the app registers no global shortcut yet (no shortcut controller in this build)";
        ASSERT_TRUE(waitForWindow("Pelloro Settings")) << app->output();
        // The app runs from the build folder, outside Applications: Settings starts with the move row,
        // so the shortcut field is the second control Tab reaches. Space starts recording.
        type({"Tab", "Tab", "space"});
        ASSERT_TRUE(app->waitFor("global shortcut paused while a new one is recorded")) << app->output();
    }
    void TearDown() override {
        app.reset();
        AppOnDesktop::TearDown();
    }

    std::unique_ptr<AppProcess> app;
};

// The recorder takes the keys typed into Settings as the new global shortcut, which the desktop then
// hands to the app.
TEST_F(RecordingInSettings, TheTypedKeysBecomeTheGlobalShortcut) {
    type({"ctrl+alt+k"});
    ASSERT_TRUE(app->waitFor("step shortcut changed")) << app->output();
    EXPECT_TRUE(app->has("shortcut: \"⌃⌥K\"")) << app->output();

    type({"ctrl+alt+k"});
    EXPECT_TRUE(app->waitFor("panel: shown (shortcut)")) << app->output();
}

// Closing Settings in the middle of a recording ends it: the global shortcut is registered again and
// answers, and no key is taken as a new shortcut.
TEST_F(RecordingInSettings, ClosingSettingsGivesTheShortcutBack) {
    ASSERT_TRUE(askToClose(x_->name(), "Pelloro Settings"));
    ASSERT_TRUE(app->waitFor("global shortcut back after recording")) << app->output();

    type({"ctrl+super+m"});
    EXPECT_TRUE(app->waitFor("panel: shown (shortcut)")) << app->output();
    EXPECT_FALSE(app->has("step shortcut changed")) << app->output();
}

// Another program's window taking the keyboard focus ends the recording too: keys typed there are not
// the app's to take.
TEST_F(RecordingInSettings, AnotherWindowTakingTheFocusGivesTheShortcutBack) {
    XDisplayPtr other(XOpenDisplay(x_->name().c_str()));
    ASSERT_TRUE(other);
    const Window window =
        XCreateSimpleWindow(other.get(), DefaultRootWindow(other.get()), 0, 0, 100, 100, 0, 0, 0);
    XMapRaised(other.get(), window);
    XSync(other.get(), False);
    std::string output;
    ASSERT_TRUE(x_->run({"xdotool", "windowfocus", "--sync", std::to_string(window)}, &output)) << output;
    ASSERT_TRUE(app->waitFor("global shortcut back after recording")) << app->output();

    type({"ctrl+super+m"});
    EXPECT_TRUE(app->waitFor("panel: shown (shortcut)")) << app->output();
    EXPECT_FALSE(app->has("step shortcut changed")) << app->output();
    XDestroyWindow(other.get(), window);
}

// About's links go to the desktop's handler for web addresses: here a recording one, made the default
// for http and https in the test's own home.
TEST_F(AppOnDesktop, AboutsLinksReachTheDesktopsAddressOpener) {
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; it types the keys";
    const fs::path opened = home_ / "opened";
    const fs::path opener = home_ / "opener";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    fs::create_directories(home_ / ".local/share/applications");
    {
        std::ofstream entry(home_ / ".local/share/applications/pelloro-test-opener.desktop");
        entry << "[Desktop Entry]\nType=Application\nName=Recording opener\nExec=" << opener.string()
              << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
    }
    {
        std::ofstream defaults(home_ / ".config/mimeapps.list");
        defaults << "[Default Applications]\nx-scheme-handler/http=pelloro-test-opener.desktop\n"
                    "x-scheme-handler/https=pelloro-test-opener.desktop\n";
    }
    // The file's changes wake the wait below.
    const auto watched = Ref<GFile>::adopt(g_file_new_for_path(opened.c_str()));
    const auto monitor =
        Ref<GFileMonitor>::adopt(g_file_monitor_file(watched.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
    auto openedLines = [&] {
        std::ifstream file(opened);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    };

    FakeWatcher watcher(connection_.get());
    ASSERT_TRUE(runUntil([&] { return watcher.owned; }));
    auto app = start();
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    ASSERT_TRUE(runUntil([&] { return !watcher.itemSender.empty(); })) << "the item never registered";

    // Help center is About's last control, the first Shift+Tab reaches; the site's link is before it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> links{
        {{"shift+Tab", "space"}, "https://app.pelloro.example/help"},
        {{"shift+Tab", "shift+Tab", "space"}, "https://app.pelloro.example"},
    };
    for (std::size_t i = 0; i < links.size(); ++i) {
        ASSERT_TRUE(clickTrayRow(watcher, "About Pelloro"));
        ASSERT_TRUE(waitForWindow("About Pelloro")) << app->output();
        type(links[i].first);
        ASSERT_TRUE(runUntil([&] { return openedLines().size() > i; })) << app->output();
        EXPECT_EQ(openedLines()[i], links[i].second) << app->output();
    }
}

// The app in a Wayland session with XWayland (weston, its output a window on an Xvfb of the test's
// own): its windows go through XWayland, so the panel is an X11 window, which the app can place and read
// back; the session bus offers no shortcut portal, and the app says so instead of grabbing keys on
// XWayland, which would fire only over X11 windows. (weston's window manager puts a new X11 window where it
// likes, so only the frame's size and that it lies on the screen are asked here.)
class AppInAWaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(appProgram))
            GTEST_SKIP() << "the app bundle is not built (" << appProgram
                         << "): build the PelloroBundle target";
        std::string why;
        screen_ = PrivateXServer::start(why, "1600x1000x24");
        if (!screen_)
            GTEST_SKIP() << why;
        compositor_ = WaylandCompositor::start(why, 1600, 1000, screen_->name());
        if (!compositor_)
            GTEST_SKIP() << why;
        bus_ = PrivateBus::start(why);
        if (!bus_)
            GTEST_SKIP() << why;
        char pattern[] = "/tmp/pelloro-wayland-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        for (const char* folder : {".config", ".local/share", ".cache"})
            fs::create_directories(home_ / folder);
    }
    void TearDown() override {
        bus_.reset();
        compositor_.reset();
        screen_.reset();
        if (!home_.empty()) {
            std::error_code ignored;
            fs::remove_all(home_, ignored);
        }
    }

    std::unique_ptr<AppProcess> start(const std::vector<std::string>& arguments) {
        // No GDK_BACKEND: the app chooses.
        char** env = g_environ_unsetenv(homeEnvironment(home_, bus_->address()), "GDK_BACKEND");
        env = g_environ_setenv(env, "XDG_SESSION_TYPE", "wayland", TRUE);
        env = g_environ_setenv(env, "WAYLAND_DISPLAY", compositor_->socket().c_str(), TRUE);
        env = g_environ_setenv(env, "DISPLAY", compositor_->xDisplay().c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_RUNTIME_DIR", compositor_->runtimeDir().c_str(), TRUE);
        auto app = std::make_unique<AppProcess>(env, arguments);
        g_strfreev(env);
        return app;
    }

    // The screen weston draws its output on.
    std::unique_ptr<PrivateXServer> screen_;
    std::unique_ptr<WaylandCompositor> compositor_;
    std::unique_ptr<PrivateBus> bus_;
    fs::path home_;
};

TEST_F(AppInAWaylandSession, ThePanelIsAnX11WindowThroughXWaylandAndNoKeysAreGrabbed) {
    auto app = start({"--show"});
    ASSERT_TRUE(app->waitFor("app: launched")) << app->output();
    EXPECT_TRUE(app->has("the windows go through XWayland")) << app->output();
    EXPECT_TRUE(app->waitFor("shortcut not registered: this session offers no shortcut portal"))
        << app->output();

    Desktop desktop(compositor_->xDisplay());
    ASSERT_TRUE(desktop.display());
    Window panel = 0;
    // weston composites: the panel casts a shadow in a band around its body. Made before XWayland's
    // compositor took the screen, it is made again with the band.
    ASSERT_TRUE(desktop.waitUntil([&] {
        panel = desktop.withRole("panel");
        return panel != 0 && desktop.property(panel, "_GTK_FRAME_EXTENTS").size() == 4;
    })) << "no panel with a shadow's band among XWayland's windows: "
        << app->output();
    desktop.watch(panel);
    ASSERT_TRUE(desktop.waitUntil([&] {
        const XRectangle body = desktop.body(panel);
        return body.width == 1040 && body.height == 720;
    })) << "the panel's body is "
        << desktop.body(panel).width << "x" << desktop.body(panel).height;
    const XRectangle frame = desktop.body(panel);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, 1600);
    EXPECT_LE(frame.y + frame.height, 1000);

    app->signal(SIGTERM);
    ASSERT_TRUE(app->waitForExit());
    EXPECT_EQ(app->status(), 0);
}

// What weston puts on its screen. XWayland holds what GTK painted whether or not weston shows it: once
// the panel's body is painted, the colour most of it holds must cover as much of weston's screen, where
// only the desktop's background lies otherwise. On a loaded machine weston 10 once mapped the panel's X
// window and showed nothing of it until the pointer passed over it: it does so to any utility window.
TEST_F(AppInAWaylandSession, ThePanelIsOnWestonsScreen) {
    auto app = start({"--show"});
    ASSERT_TRUE(app->waitFor("panel: shown")) << app->output();
    Desktop desktop(compositor_->xDisplay());
    ASSERT_TRUE(desktop.display());
    Window panel = 0;
    ASSERT_TRUE(desktop.waitUntil([&] {
        panel = desktop.withRole("panel");
        XWindowAttributes attributes{};
        return panel != 0 && XGetWindowAttributes(desktop.display(), panel, &attributes) &&
               attributes.map_state == IsViewable;
    })) << app->output();
    Desktop screen(screen_->name());
    ASSERT_TRUE(screen.display());
    std::pair<unsigned long, int> painted{0, 0};
    int shown = 0;
    bool matched = false;
    const auto poll = Source::timeout(100, [] { return G_SOURCE_CONTINUE; });
    runUntil(
        [&] {
            const XRectangle window = desktop.frame(panel);
            const XRectangle placed = desktop.body(panel);
            const auto inPanel =
                colours(desktop.display(), panel,
                        {static_cast<short>(placed.x - window.x), static_cast<short>(placed.y - window.y),
                         placed.width, placed.height});
            if (inPanel.empty())
                return false;
            painted = *std::max_element(inPanel.begin(), inPanel.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
            const auto onScreen =
                colours(screen.display(), DefaultRootWindow(screen.display()), {0, 0, 1600, 1000});
            const auto at = onScreen.find(painted.first);
            shown = at == onScreen.end() ? 0 : at->second;
            // Black is the window before GTK's first frame. Once matched it stays so: the page goes on
            // painting, and weston shows each new frame a moment later.
            matched = matched || (painted.first != 0 && shown * 10 >= painted.second * 9);
            return matched;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(matched) << "weston shows " << shown << " pixels of colour " << std::hex << painted.first
                         << std::dec << ", which " << painted.second << " of the panel's body hold";

    app->signal(SIGTERM);
    ASSERT_TRUE(app->waitForExit());
    EXPECT_EQ(app->status(), 0);
}

} // namespace
} // namespace pelloro
