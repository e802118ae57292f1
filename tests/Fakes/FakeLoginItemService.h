// A login-item record the test sets: its status, and failures for the next changes.
//
//   FakeLoginItemService service;
//   service.failRegister = "disk full";     // registerItem throws std::runtime_error("disk full")
//   service.approvalNeeded = true;          // a successful register leaves requiresApproval
#pragma once

#include "Platform/LoginItemService.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace pelloro {

class FakeLoginItemService final : public LoginItemService {
public:
    Status status() const override { return current; }

    void registerItem() override {
        ++registers;
        if (failRegister)
            throw std::runtime_error(*failRegister);
        current = approvalNeeded ? Status::requiresApproval : Status::enabled;
    }

    void unregisterItem() override {
        ++unregisters;
        if (failUnregister)
            throw std::runtime_error(*failUnregister);
        current = Status::notRegistered;
    }

    Status current = Status::notRegistered;
    std::optional<std::string> failRegister;
    std::optional<std::string> failUnregister;
    bool approvalNeeded = false;
    int registers = 0;
    int unregisters = 0;
};

} // namespace pelloro
