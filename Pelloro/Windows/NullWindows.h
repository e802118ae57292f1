// The app's windows while this desktop has none yet: each request is logged at debug level
// ("Settings asked: no windows yet").
//
// Main thread only.
#pragma once

#include "Pelloro/Windows/Windows.h"

namespace pelloro {

class NullWindows final : public Windows {
public:
    void openSettings() override;
    void openAbout() override;
    void openFirstRun(std::function<void()> onFinish) override;
    void openMoveToApplications(std::function<void()> onDeclined) override;
};

} // namespace pelloro
