// A workspace for app tests: it records every address and pane the app asked to open.
//
//   FakeWorkspace workspace;
//   model.actions.get().openInBrowser();
//   EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://app.pelloro.example/inbox"});
#pragma once

#include "Platform/Workspace.h"

#include <string>
#include <vector>

namespace pelloro {

class FakeWorkspace final : public Workspace {
public:
    void open(const std::string& address) override { opened.push_back(address); }
    void openNotificationSettings(const std::string& appId) override {
        notificationSettings.push_back(appId);
    }
    void openLoginItems() override { ++loginItems; }

    std::vector<std::string> opened;
    std::vector<std::string> notificationSettings;
    int loginItems = 0;
};

} // namespace pelloro
