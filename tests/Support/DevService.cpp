/*
 * Forks and execs the devservice program with its standard output on a pipe, then reads the port
 * it chose from the first line it prints. Failures before an object exists return null and leave
 * their reason in one text shared by the whole process. Once started, the object owns the child,
 * and its destructor ends and reaps it.
 */
#include "Support/DevService.h"

#include "Support/BuildFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelloro {

namespace {

// Kept until the next failure overwrites it; a successful start does not clear it.
std::string& problem() {
    static std::string text;
    return text;
}

// Reads the child's first line from `fd`, giving up after `limit`.
std::optional<std::string> firstLine(int fd, std::chrono::milliseconds limit) {
    // One deadline covers the whole line, so a child that trickles bytes cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char c = 0;
        const auto got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
        if (line.size() > 4096)
            return std::nullopt;
    }
}

// Also reaps the child, so no zombie is left. The grace is 500 polls of 10 ms, about 5 s, before
// SIGKILL.
void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    // A stuck child gets SIGKILL after a generous grace, so a test never hangs here.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

} // namespace

std::optional<std::filesystem::path> DevService::program() {
    std::filesystem::path path = buildFolder() / "devservice";
    if (::access(path.c_str(), X_OK) != 0)
        return std::nullopt;
    return path;
}

const std::string& DevService::lastProblem() {
    return problem();
}

std::unique_ptr<DevService> DevService::start(const Options& options) {
    const auto path = program();
    if (!path) {
        problem() = buildFolder().string() + "/devservice is missing (build the devservice target)";
        return nullptr;
    }
    // Port 0 has the system pick a free port, which is why the number must be read back.
    std::vector<std::string> args{path->string(), "--port", "0"};
    if (options.downloadDir) {
        args.push_back("--download-dir");
        args.push_back(options.downloadDir->string());
    }
    if (options.session) {
        args.push_back("--session");
        args.push_back(*options.session);
    }
    if (options.benchRows) {
        args.push_back("--bench-rows");
        args.push_back(std::to_string(options.benchRows));
    }
    // These pointers go into the strings of `args`, which must not change from here until the
    // exec.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Both ends close at exec, but the copy dup2 makes on standard output does not inherit the
    // flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        problem() = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        problem() = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return nullptr;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no death signal would come.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const auto line = firstLine(pipeFds[0], std::chrono::seconds(20));
    ::close(pipeFds[0]);
    static constexpr std::string_view prefix = "listening on http://127.0.0.1:";
    int port = 0;
    if (line && line->starts_with(prefix)) {
        try {
            // Parses the digits after the prefix, so a line ending in :4000 gives 4000; no digits
            // or an overflow throws and counts as no port.
            port = std::stoi(line->substr(prefix.size()));
        } catch (const std::exception&) {
            port = 0;
        }
    }
    if (port <= 0 || port > 65535) {
        problem() = "devservice did not report its port (first line: \"" + line.value_or("") + "\")";
        // No object owns the child yet, so it is ended here.
        stop(pid);
        return nullptr;
    }
    return std::unique_ptr<DevService>(new DevService(pid, port, options.session.value_or("dev-session")));
}

DevService::~DevService() {
    stop(pid_);
}

std::string DevService::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

} // namespace pelloro
