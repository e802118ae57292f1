// Runs the stand-in service (build/devservice) as a child process for one test: on a free loopback
// port, optionally serving a download folder, killed when the object goes.
//
//   auto service = DevService::start();
//   if (!service) GTEST_SKIP() << DevService::lastProblem();
//   client.send({.url = service->url("/api/version")}, ...);
//
// A test that cannot start it skips loudly (see `PELLORO_START_DEVSERVICE_OR_SKIP`), never passes.
// The child dies with the test process too (parent-death signal), so a crashed test leaves no server.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pelloro {

class DevService {
public:
    struct Options {
        std::optional<std::filesystem::path> downloadDir{};
        std::optional<std::string> session{};
        // The benchmarks' inbox of this many conversations (devservice --bench-rows).
        unsigned benchRows = 0;
    };

    // The program the build made, or none when it is not there.
    static std::optional<std::filesystem::path> program();
    // Starts it and waits (up to 20 s) for its "listening on" line; none on failure, with the reason
    // in `lastProblem()`.
    static std::unique_ptr<DevService> start(const Options& options);
    static std::unique_ptr<DevService> start() { return start(Options{}); }
    static const std::string& lastProblem();

    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path = "") const;
    // The session cookie value the service accepts, and a Cookie header value carrying it.
    const std::string& session() const { return session_; }
    std::string sessionCookie() const { return "pelloro_session_token=" + session_; }

private:
    DevService(pid_t pid, int port, std::string session)
        : pid_(pid), port_(port), session_(std::move(session)) {}

    pid_t pid_;
    int port_;
    std::string session_;
};

// Starts the service into `var` or skips the test with the reason.
#define PELLORO_START_DEVSERVICE_OR_SKIP(var, ...)                                                           \
    auto var = ::pelloro::DevService::start(__VA_ARGS__);                                                    \
    if (!var)                                                                                                \
    GTEST_SKIP() << "devservice not available: " << ::pelloro::DevService::lastProblem()

} // namespace pelloro
