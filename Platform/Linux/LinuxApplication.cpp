#include "Platform/Linux/LinuxApplication.h"

#include "Platform/Log.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <glib-unix.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace pelloro {

namespace {

std::string actionName(std::size_t index) {
    return "menu-key-" + std::to_string(index);
}

// An Edit menu command for one of GTK's own text widgets, as its own keys would do it. True when the
// widget took it.
bool editInTextWidget(GtkWidget* focus, const std::string& command) {
    if (GTK_IS_EDITABLE(focus)) {
        auto* editable = GTK_EDITABLE(focus);
        if (command == "Cut")
            gtk_editable_cut_clipboard(editable);
        else if (command == "Copy")
            gtk_editable_copy_clipboard(editable);
        else if (command == "Paste" || command == "PasteAsPlainText")
            gtk_editable_paste_clipboard(editable);
        else if (command == "SelectAll")
            gtk_editable_select_region(editable, 0, -1);
        // A GTK 3 entry has no undo; the key simply does nothing there.
        return true;
    }
    if (GTK_IS_TEXT_VIEW(focus)) {
        if (command == "Cut")
            g_signal_emit_by_name(focus, "cut-clipboard");
        else if (command == "Copy")
            g_signal_emit_by_name(focus, "copy-clipboard");
        else if (command == "Paste" || command == "PasteAsPlainText")
            g_signal_emit_by_name(focus, "paste-clipboard");
        else if (command == "SelectAll")
            g_signal_emit_by_name(focus, "select-all", TRUE);
        return true;
    }
    return false;
}

} // namespace

LinuxApplication::LinuxApplication(std::string id, std::optional<std::filesystem::path> lockFolder)
    : id_(std::move(id)), lockFolder_(std::move(lockFolder)) {}

LinuxApplication::~LinuxApplication() = default;

std::string LinuxApplication::lockFileName(const std::string& id) {
    return id + ".lock";
}

// Without a session bus the lock is the only way to tell a second copy. The lock goes with the
// process, however it ends, so a crashed copy never keeps the next one out.
bool LinuxApplication::takeLock() {
    const std::filesystem::path folder =
        lockFolder_ ? *lockFolder_ : std::filesystem::path(g_get_user_runtime_dir());
    const auto file = folder / lockFileName(id_);
    lock_.reset(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_) {
        Log::app.error("single-copy lock not opened: " + file.string() + ": " + std::strerror(errno));
        return true;
    }
    while (flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return false;
        Log::app.error("single-copy lock not taken: " + std::string(std::strerror(errno)));
        return true;
    }
    return true;
}

bool LinuxApplication::withoutOpenGL(const std::function<bool()>& init) {
    // GDK reads GDK_GL once, while it starts.
    static constexpr const char* name = "GDK_GL";
    const char* was = std::getenv(name);
    const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
    setenv(name, "disable", 1);
    const bool started = init();
    if (before)
        setenv(name, before->c_str(), 1);
    else
        unsetenv(name);
    return started;
}

bool LinuxApplication::openDisplay() {
    // Changing the environment is safe only while no other thread reads it: the first call comes
    // before the app starts any thread (main's first steps; the one thread already there is
    // JavaScriptCore's memory scavenger, started as its library loads, which only hands memory back).
    static const bool opened = withoutOpenGL([] { return gtk_init_check(nullptr, nullptr) != FALSE; });
    return opened;
}

std::vector<std::string> LinuxApplication::addressesIn(const std::vector<std::string>& arguments) {
    std::vector<std::string> addresses;
    for (const auto& argument : arguments)
        if (g_ascii_strncasecmp(argument.c_str(), "pelloro-mac:", 12) == 0)
            addresses.push_back(argument);
    return addresses;
}

int LinuxApplication::run(const std::string& programName, const std::vector<std::string>& addresses) {
    if (!openDisplay()) {
        Log::app.fault("no display to show the app on (set DISPLAY or WAYLAND_DISPLAY): quitting");
        return 1;
    }
    app_ = Ref<GtkApplication>::adopt(gtk_application_new(id_.c_str(), G_APPLICATION_HANDLES_OPEN));
    GApplication* application = G_APPLICATION(app_.get());
    // The app lives in the status area and shows no window most of the time; it ends only when asked.
    appSignals_.push_back(
        connect(application, "startup", [](GApplication* app) { g_application_hold(app); }));
    appSignals_.push_back(connect(application, "activate", [this](GApplication*) { activated(); }));
    appSignals_.push_back(
        connect(application, "open",
                [this](GApplication*, GFile** files, gint count, gchar*) { opened(files, count); }));
    appSignals_.push_back(connect(application, "shutdown", [this](GApplication*) { shutdown(); }));
    appSignals_.push_back(connect(application, "window-added",
                                  [this](GtkApplication*, GtkWindow* window) { windowAdded(window); }));
    // In the action group before registering, so the bus sees it from the start.
    const auto secondStart =
        Ref<GSimpleAction>::adopt(g_simple_action_new(secondStartAction, G_VARIANT_TYPE_STRING_ARRAY));
    secondStartSignal_ = connect(secondStart.get(), "activate",
                                 [this](GSimpleAction*, GVariant* flags) { secondStarted(flags); });
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(secondStart.get()));

    Error error;
    const auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        Log::app.info(std::string("no session bus (") + error.message() +
                      "): a lock file keeps one copy running");
        remote_ = !takeLock();
    } else if (!g_application_register(application, nullptr, error.out())) {
        Log::app.error(std::string("not registered on the session bus: ") + error.message());
        remote_ = !takeLock();
    } else {
        registeredOnBus_ = true;
        remote_ = g_application_get_is_remote(application);
    }

    // Only the program name and the addresses: the app's own flags are read by the launch, and
    // GApplication would take any other argument for a file to open.
    std::vector<std::string> words{programName};
    words.insert(words.end(), addresses.begin(), addresses.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    if (remote_) {
        // The launch of a second copy ends at the single-copy rule; the loop never runs.
        if (auto launched = onLaunched)
            launched();
        if (auto ending = onWillTerminate)
            ending();
        if (registeredOnBus_)
            handOver(argc, argv.data());
        return 0;
    }

    auto stop = [this]() -> gboolean {
        terminate();
        return G_SOURCE_CONTINUE;
    };
    termination_ = Source::attach(g_unix_signal_source_new(SIGTERM), stop, g_main_context_default());
    interruption_ = Source::attach(g_unix_signal_source_new(SIGINT), stop, g_main_context_default());

    running_ = true;
    const int status = g_application_run(application, argc, argv.data());
    running_ = false;
    return status;
}

void LinuxApplication::activated() {
    if (!launched_) {
        launched_ = true;
        if (auto launched = onLaunched)
            launched();
        return;
    }
    if (terminateAsked_)
        return;
    if (auto reopen = onReopen)
        reopen();
}

void LinuxApplication::opened(GFile** files, gint count) {
    // A first start with an address launches before it hands the address on.
    if (!launched_)
        activated();
    for (gint i = 0; i < count && !terminateAsked_; ++i) {
        const GFreePtr<> uri(g_file_get_uri(files[i]));
        if (uri && g_ascii_strncasecmp(uri.get(), "pelloro-mac:", 12) == 0 && onOpenAddress)
            onOpenAddress(uri.get());
    }
}

void LinuxApplication::handOver(int argc, char** argv) {
    GApplication* application = G_APPLICATION(app_.get());
    if (comeForwardAsked_ && !handedOverFlags_.empty()) {
        std::vector<const char*> flags;
        for (const auto& flag : handedOverFlags_)
            flags.push_back(flag.c_str());
        g_action_group_activate_action(G_ACTION_GROUP(application), secondStartAction,
                                       g_variant_new_strv(flags.data(), static_cast<gssize>(flags.size())));
        // The call expects no answer; it must have left before the process does.
        if (GDBusConnection* bus = g_application_get_dbus_connection(application))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        if (argc <= 1)
            return;
    }
    // On a remote instance GApplication's run sends Activate (or, with addresses, Open) to the running
    // copy, waits for the message to leave and lets go of the bus, and returns at once.
    if (comeForwardAsked_ || argc > 1)
        g_application_run(application, argc, argv);
}

void LinuxApplication::secondStarted(GVariant* flags) {
    // Only the running copy's own launch has wired the callbacks; anything before that is dropped.
    if (!launched_ || terminateAsked_ || !flags || !g_variant_is_of_type(flags, G_VARIANT_TYPE_STRING_ARRAY))
        return;
    gsize count = 0;
    const GFreePtr<const gchar*> strings(g_variant_get_strv(flags, &count));
    std::vector<std::string> received;
    for (gsize i = 0; i < count; ++i)
        received.emplace_back(strings.get()[i]);
    if (auto second = onSecondStart)
        second(std::move(received));
}

void LinuxApplication::shutdown() {
    if (auto ending = onWillTerminate)
        ending();
}

void LinuxApplication::askRunningCopyToComeForward(std::vector<std::string> flags) {
    // Sent when `run` hands the remote instance over, after the launch has ended.
    comeForwardAsked_ = true;
    handedOverFlags_ = std::move(flags);
}

void LinuxApplication::terminate() {
    if (terminateAsked_)
        return;
    terminateAsked_ = true;
    if (running_ && app_)
        g_application_quit(G_APPLICATION(app_.get()));
}

void LinuxApplication::windowAdded(GtkWindow* window) {
    // Connections to windows that are gone have nothing left to hold.
    std::erase_if(windowSignals_, [](const SignalConnection& connection) { return !connection.connected(); });
    windowSignals_.push_back(
        connect(window, "notify::is-active", [this](GObject*, GParamSpec*) { windowActivity(); }));
}

void LinuxApplication::windowActivity() {
    bool active = false;
    if (app_)
        for (GList* window = gtk_application_get_windows(app_.get()); window; window = window->next)
            active = active || gtk_window_is_active(GTK_WINDOW(window->data));
    const bool became = active && !anyWindowActive_;
    anyWindowActive_ = active;
    if (became)
        if (auto becameActive = onBecomeActive)
            becameActive();
}

void LinuxApplication::setAccelerators(std::vector<Accelerator> accelerators) {
    if (!app_)
        return;
    acceleratorSignals_.clear();
    for (std::size_t i = 0; i < acceleratorCount_; ++i) {
        const auto name = actionName(i);
        const char* none[] = {nullptr};
        gtk_application_set_accels_for_action(app_.get(), ("app." + name).c_str(), none);
        g_action_map_remove_action(G_ACTION_MAP(app_.get()), name.c_str());
    }
    accelerators_ = std::move(accelerators);
    acceleratorCount_ = accelerators_.size();
    for (std::size_t i = 0; i < accelerators_.size(); ++i) {
        const auto name = actionName(i);
        const auto action = Ref<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
        acceleratorSignals_.push_back(
            connect(action.get(), "activate", [this, i](GSimpleAction*, GVariant*) { runAccelerator(i); }));
        g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(action.get()));
        const char* keys[] = {accelerators_[i].accelerator.c_str(), nullptr};
        gtk_application_set_accels_for_action(app_.get(), ("app." + name).c_str(), keys);
    }
}

void LinuxApplication::runAccelerator(std::size_t index) {
    if (index >= accelerators_.size())
        return;
    const Accelerator& key = accelerators_[index];
    if (!key.editingCommand.empty()) {
        GtkWindow* window = gtk_application_get_active_window(app_.get());
        GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
        if (focus && editInTextWidget(focus, key.editingCommand))
            return;
    }
    // A copy: the key may replace the accelerators while it runs.
    auto run = key.run;
    if (run)
        run();
}

double LinuxApplication::systemUptime() const {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace pelloro
