// How the app delegate makes the controllers of the panel, the notifications, the windows and the
// self-update, each at its own step of the launch.
//
// The delegate never names a concrete controller: the process entry hands it makers of the real ones
// (or of the null ones, `NullControllers::makers()`, for a part that does not exist yet), and tests hand
// it makers of recording fakes. Each maker is called once, in launch order, with what that controller
// is built on.
//
//   auto makers = NullControllers::makers();
//   makers.web = [&](AppModel& model) { return std::make_shared<WebKitController>(model, ...); };
//
// Main thread only.
#pragma once

#include "Pelloro/Seams/FullScreenController.h"
#include "Pelloro/Seams/GoogleSignIn.h"
#include "Pelloro/Seams/MacDevice.h"
#include "Pelloro/Seams/Notifier.h"
#include "Pelloro/Seams/PageBridge.h"
#include "Pelloro/Seams/PanelController.h"
#include "Pelloro/Seams/SelfUpdater.h"
#include "Pelloro/Seams/WebController.h"
#include "Pelloro/Seams/Windows.h"

#include <functional>
#include <memory>

namespace pelloro {

class AppModel;

struct ControllerMakers {
    std::function<std::shared_ptr<GoogleSignIn>()> googleSignIn;
    std::function<std::shared_ptr<WebController>(AppModel&)> web;
    std::function<std::shared_ptr<PanelController>(AppModel&, WebController&)> panel;
    std::function<std::shared_ptr<FullScreenController>(AppModel&, WebController&, PanelController&)>
        fullScreen;
    std::function<std::shared_ptr<Windows>(AppModel&)> windows;
    std::function<std::shared_ptr<Notifier>(AppModel&)> notifier;
    std::function<std::shared_ptr<SelfUpdater>(AppModel&, SelfUpdater::PageBusy)> updater;
    std::function<std::shared_ptr<MacDevice>(AppModel&, Notifier&)> device;
    std::function<std::shared_ptr<PageBridge>(AppModel&, WebController&)> bridge;
};

} // namespace pelloro
