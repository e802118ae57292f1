// The application object on Linux: a GtkApplication whose unique name on the session bus keeps one copy
// running, with the menu keys as application accelerators and SIGTERM and SIGINT ending it cleanly.
//
//   LinuxApplication application("com.pelloro.mac");
//   application.onLaunched = [&] { delegate->launched(); };
//   return application.run();
//
// A second copy finds the first through the bus name and asks it to come forward with GApplication's
// Activate, which the running copy takes as a reopen; a copy started with launch flags ("--settings",
// "--show", "--toggle") activates the app's "second-start" action with them instead, and the running
// copy hands them to `onSecondStart`. A copy started with "pelloro-mac:" addresses
// (`run`'s `addresses`: the browser handing back a sign-in) sends them with GApplication's Open
// instead, and the running copy hands each to `onOpenAddress`; the first copy, started with one,
// launches and then does the same. Where there is no session bus, a lock file in $XDG_RUNTIME_DIR held
// with flock() tells the copies apart instead; the second then cannot reach the first and only quits.
// GtkApplication keeps no window open here, so the app holds itself alive until `terminate`.
//
// A desktop without a display (no X server, no Wayland compositor) ends `run` with status 1 and a log
// line before anything else happens. `openDisplay` opens it earlier, before the app's threads start,
// which `run` then takes as it is.
//
// Threading: main thread only; the callbacks arrive on the default GLib main context.
#pragma once

#include "Platform/Application.h"
#include "Platform/Linux/Ownership.h"

#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class LinuxApplication final : public Application {
public:
    // `lockFolder` is where the lock file goes when there is no session bus; none means
    // $XDG_RUNTIME_DIR (GLib's user runtime folder).
    explicit LinuxApplication(std::string id, std::optional<std::filesystem::path> lockFolder = std::nullopt);
    ~LinuxApplication() override;
    LinuxApplication(const LinuxApplication&) = delete;
    LinuxApplication& operator=(const LinuxApplication&) = delete;

    // Starts the app: `onLaunched` runs first, then `onOpenAddress` with each of `addresses`, then the
    // event loop until `terminate`. Returns the exit status.
    int run(const std::string& programName, const std::vector<std::string>& addresses = {});

    // Starts GTK on the display, once a process; false when there is none. GTK's probe of the OpenGL
    // stack is left out: nothing in this process draws with OpenGL (the web views render without
    // acceleration, in their own processes), and the probe loads the OpenGL driver, with a software
    // renderer LLVM too, on the first GTK start of every X session: most of a second.
    static bool openDisplay();
    // Runs `init` with GDK_GL=disable in the environment, then puts GDK_GL back as it was, so that no
    // program the app starts later (the browser, the relaunch after an update) inherits it.
    static bool withoutOpenGL(const std::function<bool()>& init);

    // The "pelloro-mac:" addresses among a command line's arguments (any case of the scheme).
    static std::vector<std::string> addressesIn(const std::vector<std::string>& arguments);

    bool anotherCopyIsRunning() const override { return remote_; }
    void askRunningCopyToComeForward(std::vector<std::string> flags) override;

    // The action a second start activates on the running copy, with its flags ("as").
    static constexpr const char* secondStartAction = "second-start";
    void terminate() override;
    void setAccelerators(std::vector<Accelerator> accelerators) override;
    double systemUptime() const override;

    // The lock file's name inside the lock folder: the id with ".lock".
    static std::string lockFileName(const std::string& id);

private:
    bool takeLock();
    void activated();
    void opened(GFile** files, gint count);
    void secondStarted(GVariant* flags);
    void handOver(int argc, char** argv);
    void shutdown();
    void windowAdded(GtkWindow* window);
    void windowActivity();
    void runAccelerator(std::size_t index);

    std::string id_;
    std::optional<std::filesystem::path> lockFolder_;
    Ref<GtkApplication> app_;
    UniqueFd lock_;
    bool remote_ = false;
    bool registeredOnBus_ = false;
    bool launched_ = false;
    bool running_ = false;
    bool terminateAsked_ = false;
    bool comeForwardAsked_ = false;
    std::vector<std::string> handedOverFlags_;
    bool anyWindowActive_ = false;
    std::size_t acceleratorCount_ = 0;
    std::vector<Accelerator> accelerators_;
    Source termination_;
    Source interruption_;
    std::vector<SignalConnection> appSignals_;
    std::vector<SignalConnection> windowSignals_;
    std::vector<SignalConnection> acceleratorSignals_;
    SignalConnection secondStartSignal_;
};

} // namespace pelloro
