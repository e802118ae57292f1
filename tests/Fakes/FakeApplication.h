// An application object for app tests: it runs nothing, records what the app asked of it, and lets a
// test play the desktop's moments (launched, reopen, active, ending).
//
//   FakeApplication application;
//   application.otherCopy = true;           // a copy already runs
//   delegate->launched();
//   EXPECT_TRUE(application.terminated);
#pragma once

#include "Platform/Application.h"

#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class FakeApplication final : public Application {
public:
    bool anotherCopyIsRunning() const override { return otherCopy; }
    void askRunningCopyToComeForward(std::vector<std::string> flags) override {
        ++comeForwardRequests;
        handedOver = std::move(flags);
    }
    void terminate() override { ++terminations; }
    void setAccelerators(std::vector<Accelerator> keys) override { accelerators = std::move(keys); }
    double systemUptime() const override { return uptime; }

    // Runs the accelerator for `key` ("<Control>q"); false when there is none.
    bool press(const std::string& key) const {
        for (const auto& accelerator : accelerators)
            if (accelerator.accelerator == key) {
                auto run = accelerator.run;
                if (run)
                    run();
                return true;
            }
        return false;
    }
    const Accelerator* find(const std::string& key) const {
        for (const auto& accelerator : accelerators)
            if (accelerator.accelerator == key)
                return &accelerator;
        return nullptr;
    }

    bool otherCopy = false;
    // Well past the login window unless a test says otherwise.
    double uptime = 3600;
    int comeForwardRequests = 0;
    // The flags of the last request to come forward.
    std::vector<std::string> handedOver;
    int terminations = 0;
    std::vector<Accelerator> accelerators;
};

} // namespace pelloro
