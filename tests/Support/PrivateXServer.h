// An Xvfb of the test's own, so tests that grab keys or turn Caps Lock on share nothing with the tests
// running beside them.
//
//   std::string why;
//   auto server = PrivateXServer::start(why);
//   if (!server) GTEST_SKIP() << why;
//   server->run({"xdotool", "key", "ctrl+super+m"});
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pelloro {

class PrivateXServer {
public:
    // Starts Xvfb and waits until it takes connections; none, with the reason in `why`, when it cannot.
    // `screen` is its size and depth, "800x600x24" unless a test needs room for bigger windows.
    static std::unique_ptr<PrivateXServer> start(std::string& why, const std::string& screen = "800x600x24");
    ~PrivateXServer();

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // The display name, ":N".
    const std::string& name() const { return name_; }

    // Runs a program (found on PATH) as a client of this server and waits for it; its exit status is 0.
    // `output` gets what it wrote to stderr when it failed.
    bool run(const std::vector<std::string>& argv, std::string* output = nullptr) const;

    // Starts a program (found on PATH) as a client of this server and leaves it running; its id, or 0
    // with the reason in `why`. `end` ends it.
    pid_t launch(const std::vector<std::string>& argv, std::string& why) const;
    // Ends a program started by the test (SIGTERM, by its id) and waits for it.
    static void end(pid_t pid);

    // Changes the keyboard map as a layout switch would: `keySyms` become the key's symbols, two per
    // group (first level, second level). setxkbmap cannot change an Xvfb's map, the core request can.
    void setKeySyms(unsigned keycode, const std::vector<unsigned long>& keySyms) const;
    // Makes `group` (0 first) the active group, as the user's layout switch does.
    void lockGroup(unsigned group) const;
    // The keycode of the first key that types `keySym`, 0 for none.
    unsigned keycode(unsigned long keySym) const;

    // The program is on PATH.
    static bool has(const std::string& program);

private:
    PrivateXServer(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}

    pid_t pid_;
    std::string name_;
};

} // namespace pelloro
