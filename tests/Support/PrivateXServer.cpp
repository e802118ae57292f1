/*
 * Starts an Xvfb, runs programs against it and changes its keyboard map. start learns the display
 * number through a pipe and keeps it as the name that run and launch put into their child's
 * DISPLAY, and that the keyboard methods open a short connection to. GLib is told not to reap Xvfb
 * or launched programs, so end has to collect them.
 */
#include "Support/PrivateXServer.h"

#include "Platform/Linux/Ownership.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <glib-unix.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelloro {

std::unique_ptr<PrivateXServer> PrivateXServer::start(std::string& why, const std::string& screen) {
    if (!has("Xvfb")) {
        why = "Xvfb is not installed; the X11 tests need their own X server";
        return nullptr;
    }
    int fds[2];
    // Close-on-exec keeps both ends out of child processes; Xvfb gets its end only through the
    // mapping onto descriptor 3 below.
    if (!g_unix_open_pipe(fds, FD_CLOEXEC, nullptr)) {
        why = "no pipe for Xvfb's display number";
        return nullptr;
    }
    const UniqueFd reading(fds[0]);
    UniqueFd writing(fds[1]);
    // Xvfb picks a free display itself and writes its number to fd 3 once it takes connections.
    const char* argv[] = {"Xvfb", "-displayfd",   "3",    "-nolisten", "tcp", "-screen",
                          "0",    screen.c_str(), nullptr};
    const int sources[] = {writing.get()};
    const int targets[] = {3};
    GPid pid = 0;
    Error error;
    const bool started = g_spawn_async_with_pipes_and_fds(
        nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                 G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, -1, -1, -1, sources, targets, 1, &pid, nullptr, nullptr, nullptr, error.out());
    // Only Xvfb writes: the read below ends when it exits without a number.
    writing.reset();
    if (!started) {
        why = std::string("Xvfb did not start: ") + error.message();
        return nullptr;
    }
    std::string number;
    // Reads a byte at a time up to the newline: "99" and a newline give the name ":99". End of
    // file or an error ends the loop too, with number empty if nothing came.
    for (;;) {
        char c = 0;
        const ssize_t got = read(reading.get(), &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || c == '\n')
            break;
        number += c;
    }
    // Made before the check so that the failure path also reaps Xvfb, through the destructor.
    std::unique_ptr<PrivateXServer> server(new PrivateXServer(pid, ":" + number));
    if (number.empty()) {
        why = "Xvfb exited before it took connections";
        return nullptr;
    }
    return server;
}

PrivateXServer::~PrivateXServer() {
    end(pid_);
}

// pid has to be a child not yet waited for, from start or a successful launch; the 0 of a failed
// launch would signal the test's whole process group.
void PrivateXServer::end(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(pid);
}

pid_t PrivateXServer::launch(const std::vector<std::string>& argv, std::string& why) const {
    std::vector<const char*> args;
    for (const auto& arg : argv)
        args.push_back(arg.c_str());
    args.push_back(nullptr);
    // Only the child sees this copy, so the test's own DISPLAY stays as it is. g_environ_setenv
    // takes over the array and returns it, hence the single g_strfreev.
    char** env = g_environ_setenv(g_get_environ(), "DISPLAY", name_.c_str(), TRUE);
    GPid pid = 0;
    Error error;
    const bool started =
        g_spawn_async(nullptr, const_cast<char**>(args.data()), env,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid, error.out());
    g_strfreev(env);
    if (!started) {
        why = argv.front() + " did not start: " + error.message();
        return 0;
    }
    return pid;
}

bool PrivateXServer::run(const std::vector<std::string>& argv, std::string* output) const {
    std::vector<const char*> args;
    for (const auto& arg : argv)
        args.push_back(arg.c_str());
    args.push_back(nullptr);
    char** env = g_environ_setenv(g_get_environ(), "DISPLAY", name_.c_str(), TRUE);
    char* errors = nullptr;
    int status = 0;
    Error error;
    const bool ran = g_spawn_sync(nullptr, const_cast<char**>(args.data()), env,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                                  nullptr, nullptr, nullptr, &errors, &status, error.out());
    const GFreePtr<> errorText(errors);
    g_strfreev(env);
    const bool ok = ran && g_spawn_check_wait_status(status, nullptr);
    // A program that ran and failed gives its stderr, one that could not be started gives GLib's
    // message; on success output is left untouched.
    if (!ok && output != nullptr)
        *output = ran ? std::string(errors != nullptr ? errors : "") : std::string(error.message());
    return ok;
}

namespace {

// A short-lived connection: the changes are the server's, not the connection's.
template <class Work> void withDisplay(const std::string& name, Work work) {
    const XDisplayPtr display(XkbOpenDisplay(name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!display)
        return;
    work(display.get());
    // Returns once the server has handled the requests, so a change is in force before the caller
    // goes on.
    XSync(display.get(), False);
}

} // namespace

void PrivateXServer::setKeySyms(unsigned keycode, const std::vector<unsigned long>& keySyms) const {
    withDisplay(name_, [&](Display* display) {
        std::vector<KeySym> syms(keySyms.begin(), keySyms.end());
        // Rewrites one keycode with as many symbols as were passed: a, A, Cyrillic_ef, Cyrillic_EF
        // makes four, two groups of two levels.
        XChangeKeyboardMapping(display, static_cast<int>(keycode), static_cast<int>(syms.size()), syms.data(),
                               1);
    });
}

void PrivateXServer::lockGroup(unsigned group) const {
    withDisplay(name_, [&](Display* display) { XkbLockGroup(display, XkbUseCoreKbd, group); });
}

unsigned PrivateXServer::keycode(unsigned long keySym) const {
    unsigned found = 0;
    // found stays 0 when the display cannot be opened, the same answer as for a symbol no key
    // types.
    withDisplay(name_, [&](Display* display) { found = XKeysymToKeycode(display, keySym); });
    return found;
}

bool PrivateXServer::has(const std::string& program) {
    return GFreePtr<>(g_find_program_in_path(program.c_str())) != nullptr;
}

} // namespace pelloro
