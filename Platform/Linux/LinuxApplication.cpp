#include "Platform/Linux/LinuxApplication.h"

#include "Platform/Linux/GObjectPtr.h"
#include "Platform/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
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

struct LinuxApplication::Signals {
    static void startup(GApplication* app, gpointer) {
        // An accessory app shows no window most of the time; it ends only when asked.
        g_application_hold(app);
    }
    static void activate(GApplication*, gpointer self) { static_cast<LinuxApplication*>(self)->activated(); }
    static void shutdown(GApplication*, gpointer self) { static_cast<LinuxApplication*>(self)->shutdown(); }
    static void windowAdded(GtkApplication*, GtkWindow* window, gpointer self) {
        // Windows leave the application before the application goes, so `self` outlives them.
        g_signal_connect(window, "notify::is-active", G_CALLBACK(isActive), self);
    }
    static void isActive(GObject*, GParamSpec*, gpointer self) {
        static_cast<LinuxApplication*>(self)->windowActivity();
    }
    static void accelerator(GSimpleAction* action, GVariant*, gpointer self) {
        const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(action), "pelloro-index"));
        static_cast<LinuxApplication*>(self)->runAccelerator(index);
    }
};

LinuxApplication::LinuxApplication(std::string id, std::optional<std::filesystem::path> lockFolder)
    : id_(std::move(id)), lockFolder_(std::move(lockFolder)) {}

LinuxApplication::~LinuxApplication() {
    if (termSource_)
        g_source_remove(termSource_);
    if (intSource_)
        g_source_remove(intSource_);
    if (app_)
        g_object_unref(app_);
    if (lockFd_ >= 0)
        close(lockFd_);
}

std::string LinuxApplication::lockFileName(const std::string& id) {
    return id + ".lock";
}

// Without a session bus the lock is the only way to tell a second copy. The lock goes with the
// process, however it ends, so a crashed copy never keeps the next one out.
bool LinuxApplication::takeLock() {
    const std::filesystem::path folder =
        lockFolder_ ? *lockFolder_ : std::filesystem::path(g_get_user_runtime_dir());
    const auto file = folder / lockFileName(id_);
    lockFd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        Log::app.error("single-copy lock not opened: " + file.string() + ": " + std::strerror(errno));
        return true;
    }
    while (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return false;
        Log::app.error("single-copy lock not taken: " + std::string(std::strerror(errno)));
        return true;
    }
    return true;
}

int LinuxApplication::run(const std::string& programName) {
    if (!gtk_init_check(nullptr, nullptr)) {
        Log::app.fault("no display to show the app on (set DISPLAY or WAYLAND_DISPLAY): quitting");
        return 1;
    }
    app_ = gtk_application_new(id_.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app_, "startup", G_CALLBACK(Signals::startup), this);
    g_signal_connect(app_, "activate", G_CALLBACK(Signals::activate), this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(Signals::shutdown), this);
    g_signal_connect(app_, "window-added", G_CALLBACK(Signals::windowAdded), this);

    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        Log::app.info(std::string("no session bus (") + error->message +
                      "): a lock file keeps one copy running");
        g_error_free(error);
        remote_ = !takeLock();
    } else if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
        Log::app.error(std::string("not registered on the session bus: ") + error->message);
        g_error_free(error);
        remote_ = !takeLock();
    } else {
        registeredOnBus_ = true;
        remote_ = g_application_get_is_remote(G_APPLICATION(app_));
    }

    std::string name = programName;
    char* argv[] = {name.data(), nullptr};

    if (remote_) {
        // The launch of a second copy ends at the single-copy rule; the loop never runs.
        if (auto launched = onLaunched)
            launched();
        if (auto ending = onWillTerminate)
            ending();
        // On a remote instance GApplication's run sends Activate to the running copy, waits for the
        // message to leave and lets go of the bus, and returns at once.
        if (comeForwardAsked_ && registeredOnBus_)
            g_application_run(G_APPLICATION(app_), 1, argv);
        return 0;
    }

    auto stop = +[](gpointer self) -> gboolean {
        static_cast<LinuxApplication*>(self)->terminate();
        return G_SOURCE_CONTINUE;
    };
    termSource_ = g_unix_signal_add(SIGTERM, stop, this);
    intSource_ = g_unix_signal_add(SIGINT, stop, this);

    // Only the program name: the app's own flags are read by the launch, and GApplication would take
    // any other argument for a file to open.
    running_ = true;
    const int status = g_application_run(G_APPLICATION(app_), 1, argv);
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

void LinuxApplication::shutdown() {
    if (auto ending = onWillTerminate)
        ending();
}

void LinuxApplication::askRunningCopyToComeForward() {
    // Sent when `run` hands the remote instance to GApplication, after the launch has ended.
    comeForwardAsked_ = true;
}

void LinuxApplication::terminate() {
    if (terminateAsked_)
        return;
    terminateAsked_ = true;
    if (running_ && app_)
        g_application_quit(G_APPLICATION(app_));
}

void LinuxApplication::windowActivity() {
    bool active = false;
    if (app_)
        for (GList* window = gtk_application_get_windows(app_); window; window = window->next)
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
    for (std::size_t i = 0; i < acceleratorCount_; ++i) {
        const auto name = actionName(i);
        const char* none[] = {nullptr};
        gtk_application_set_accels_for_action(app_, ("app." + name).c_str(), none);
        g_action_map_remove_action(G_ACTION_MAP(app_), name.c_str());
    }
    accelerators_ = std::move(accelerators);
    acceleratorCount_ = accelerators_.size();
    for (std::size_t i = 0; i < accelerators_.size(); ++i) {
        const auto name = actionName(i);
        GObjectPtr<GSimpleAction> action(g_simple_action_new(name.c_str(), nullptr));
        g_object_set_data(G_OBJECT(action.get()), "pelloro-index", GSIZE_TO_POINTER(i));
        g_signal_connect(action.get(), "activate", G_CALLBACK(Signals::accelerator), this);
        g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action.get()));
        const char* keys[] = {accelerators_[i].accelerator.c_str(), nullptr};
        gtk_application_set_accels_for_action(app_, ("app." + name).c_str(), keys);
    }
}

void LinuxApplication::runAccelerator(std::size_t index) {
    if (index >= accelerators_.size())
        return;
    const Accelerator& key = accelerators_[index];
    if (!key.editingCommand.empty()) {
        GtkWindow* window = gtk_application_get_active_window(app_);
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
