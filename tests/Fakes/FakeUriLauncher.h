// A URI launcher for app tests: it records every address handed to it and answers through the
// poster (a fake main queue's `post`), as the real one answers on a later turn: opened, unless the
// address's scheme is one the test says nothing handles.
//
//   FakeUriLauncher launcher([&](auto work) { queue.post(std::move(work)); });
//   launcher.unhandled.insert("zoommtg");
//   ...
//   queue.runPending();
//   EXPECT_EQ(launcher.opened, std::vector<std::string>{"https://example.com/"});
#pragma once

#include "Platform/UriLauncher.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelloro {

class FakeUriLauncher final : public UriLauncher {
public:
    using Poster = std::function<void(std::function<void()>)>;

    explicit FakeUriLauncher(Poster post) : post_(std::move(post)) {}

    void open(const std::string& address, std::function<void(bool opened)> done) override {
        const auto colon = address.find(':');
        const bool handled = colon != std::string::npos && !unhandled.contains(address.substr(0, colon));
        (handled ? opened : refused).push_back(address);
        post_([done = std::move(done), handled] {
            if (done)
                done(handled);
        });
    }

    // Schemes nothing handles.
    std::set<std::string> unhandled;
    std::vector<std::string> opened;
    std::vector<std::string> refused;

private:
    Poster post_;
};

} // namespace pelloro
