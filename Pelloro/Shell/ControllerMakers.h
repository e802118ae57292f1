// How the app delegate makes the controllers of the panel, the web page, the notifications, the
// windows and the self-update, each at its own step of the launch.
//
// The delegate never names a concrete controller: the process entry hands it makers of the real ones,
// and tests hand it makers of recording fakes. A part this desktop does not have yet starts out with
// the maker of its null controller, which logs what reaches it. Each maker is called once, in launch
// order, with what that controller is built on.
//
//   ControllerMakers makers;
//   makers.updater = [&](AppModel& model, SelfUpdater::PageBusy busy) { return ...; };
//
// Main thread only.
#pragma once

#include "Pelloro/Notifications/MacDevice.h"
#include "Pelloro/Notifications/Notifier.h"
#include "Pelloro/Panel/FullScreenController.h"
#include "Pelloro/Panel/PanelController.h"
#include "Pelloro/Theme/KeyboardNavigation.h"
#include "Pelloro/Update/SelfUpdater.h"
#include "Pelloro/Web/GoogleSignIn.h"
#include "Pelloro/Web/PageBridge.h"
#include "Pelloro/Web/WebController.h"
#include "Pelloro/Windows/Windows.h"
#include "Platform/Appearance.h"

#include <functional>
#include <memory>

namespace pelloro {

class AppModel;

struct ControllerMakers {
    // No defaults: the web page, the sign-in, the panel and full screen exist, and the process entry
    // makes them.
    std::function<std::shared_ptr<GoogleSignIn>()> googleSignIn;
    std::function<std::shared_ptr<WebController>(AppModel&)> web;
    std::function<std::shared_ptr<PanelController>(AppModel&, WebController&)> panel;
    std::function<std::shared_ptr<FullScreenController>(AppModel&, WebController&, PanelController&)>
        fullScreen;
    // No default: the windows exist, and the process entry makes them on the desktop's look and the
    // launch's keyboard-navigation switch.
    std::function<std::shared_ptr<Windows>(AppModel&, Appearance&, KeyboardNavigation&)> windows;
    // No default: the notifications exist, and the process entry makes them.
    std::function<std::shared_ptr<Notifier>(AppModel&)> notifier;
    // No default: the self-update exists, and the process entry makes it.
    std::function<std::shared_ptr<SelfUpdater>(AppModel&, SelfUpdater::PageBusy)> updater;
    std::function<std::shared_ptr<MacDevice>(AppModel&, Notifier&)> device;
    std::function<std::shared_ptr<PageBridge>(AppModel&, WebController&)> bridge;
};

} // namespace pelloro
