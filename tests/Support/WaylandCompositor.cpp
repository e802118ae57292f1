/*
 * Starts weston as a child process and hands back an object that owns it. start() gives weston a
 * new runtime folder and an environment of its own, then turns the main loop until weston's log
 * names XWayland's display. From the moment the object exists it holds the process id and the
 * folder, so a start that fails later cleans up through the destructor. The destructor ends weston
 * before it deletes the folder weston works in.
 */
#include "Support/WaylandCompositor.h"

#include "Platform/Linux/Ownership.h"
#include "Support/MainLoop.h"
#include "Support/PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelloro {
namespace {

// The display XWayland listens on, from weston's log ("xserver listening on display :N"); empty until then.
std::string listeningDisplay(const std::filesystem::path& log) {
    // A log that does not exist yet reads as empty text and gives an empty answer. For "xserver
    // listening on display :1\n" the marker is 29 characters, the line ends at 31, and the 2 left
    // over are ":1".
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    const std::string marker = "xserver listening on display ";
    const auto at = content.find(marker);
    if (at == std::string::npos)
        return {};
    const auto end = content.find_first_of("\r\n", at);
    return content.substr(at + marker.size(),
                          end == std::string::npos ? std::string::npos : end - at - marker.size());
}

} // namespace

std::unique_ptr<WaylandCompositor> WaylandCompositor::start(std::string& why, int width, int height,
                                                            const std::string& shownOn) {
    for (const char* program : {"weston", "Xwayland"})
        if (!PrivateXServer::has(program)) {
            why = std::string(program) +
                  " is not installed; the Wayland session tests need it (Debian: weston, xwayland)";
            return nullptr;
        }
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/pelloro-wayland-XXXXXX";
    if (!mkdtemp(pattern)) {
        why = "no runtime folder for the compositor";
        return nullptr;
    }
    const std::filesystem::path runtime = pattern;
    chmod(runtime.c_str(), 0700);
    const std::string socket = "wayland-test";
    const std::string log = (runtime / "weston.log").string();
    const std::string widthArg = "--width=" + std::to_string(width);
    const std::string heightArg = "--height=" + std::to_string(height);
    const std::string socketArg = "--socket=" + socket;
    const std::string logArg = "--log=" + log;
    const char* argv[] = {"weston",
                          shownOn.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
                          "--xwayland",
                          "--idle-time=0",
                          socketArg.c_str(),
                          widthArg.c_str(),
                          heightArg.c_str(),
                          logArg.c_str(),
                          nullptr};
    // Each call takes over the list and may move it, so its result must replace env. The list is a
    // copy, which leaves the test's own environment as it was.
    char** env = g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
    env = shownOn.empty() ? g_environ_unsetenv(env, "DISPLAY")
                          : g_environ_setenv(env, "DISPLAY", shownOn.c_str(), TRUE);
    GPid pid = 0;
    Error error;
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib would reap weston itself and the waitpid calls here
    // and in the destructor could not.
    const bool started =
        g_spawn_async(nullptr, const_cast<char**>(argv), env,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid, error.out());
    g_strfreev(env);
    if (!started) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
        why = std::string("weston did not start: ") + error.message();
        return nullptr;
    }
    std::unique_ptr<WaylandCompositor> compositor(new WaylandCompositor(pid, runtime, socket));
    // weston writes the line once XWayland's socket listens; a weston that exits never will. Its log is
    // read again on each turn of a short timer.
    bool exited = false;
    const auto poll = Source::timeout(50, [] { return G_SOURCE_CONTINUE; });
    runUntil(
        [&] {
            // WNOHANG makes this answer 0 at once while weston runs. When it answers the id, the
            // child has been reaped and that id is no longer ours.
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                exited = true;
            compositor->xDisplay_ = listeningDisplay(log);
            return exited || !compositor->xDisplay_.empty();
        },
        std::chrono::seconds(20));
    // The system may give a reaped id to another process, so the destructor must not signal it.
    if (exited)
        compositor->pid_ = -1;
    if (compositor->xDisplay_.empty()) {
        why = exited ? "weston exited before XWayland listened (see its log)"
                     : "XWayland did not listen in time";
        return nullptr;
    }
    return compositor;
}

WaylandCompositor::~WaylandCompositor() {
    // The test also keeps -1 away from kill, which would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // A signal can interrupt the wait; stopping there would delete the folder under a running
        // weston and leave a zombie.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        g_spawn_close_pid(pid_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
}

} // namespace pelloro
