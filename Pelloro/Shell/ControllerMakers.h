// How the app delegate makes what it owns of the desktop (its look, the watch on the app's input, the
// status item, the global hot key) and the controllers of the panel, the web page, the notifications,
// the windows and the self-update, each at its own step of the launch.
//
// The delegate never names a concrete controller: the process entry hands it makers of the real ones,
// and tests hand it makers of recording fakes. Each maker is called once, in launch order, with what
// that controller is built on, and hands the delegate the only owner of what it made. What a
// controller is built on (the model, the web controller, the notifier...) outlives it: the delegate
// declares it earlier.
//
//   ControllerMakers makers;
//   makers.updater = [&](AppModel& model, SelfUpdater::PageBusy busy) {
//       return std::make_unique<Updater>(settings, Updater::Services{..., .pageBusy = std::move(busy)});
//   };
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
#include "Platform/HotKey.h"
#include "Platform/InputMonitor.h"
#include "Platform/StatusItem.h"
#include "Platform/WebView.h"

#include <functional>
#include <memory>

namespace pelloro {

class AppModel;

// The panel and its full-screen window, made together: full screen takes the panel's own window and
// content over, which no other panel offers. The full-screen controller may hold the panel by
// reference (it goes first); the panel holds it only weakly (`FullScreenController::asWeak`).
struct PanelAndFullScreen {
    std::unique_ptr<PanelController> panel;
    std::unique_ptr<FullScreenController> fullScreen;
};

struct ControllerMakers {
    // The desktop's look and the watch on the app's input, first thing at launch (the toolkit is up by
    // then).
    std::function<std::unique_ptr<Appearance>()> appearance;
    std::function<std::unique_ptr<InputMonitor>()> inputMonitor;
    // The status item, at its step of the launch.
    std::function<std::unique_ptr<StatusItem>()> statusItem;
    // The global hot key, for the shortcut controller.
    std::function<std::unique_ptr<HotKey>()> hotKey;

    std::function<std::unique_ptr<GoogleSignIn>()> googleSignIn;
    std::function<std::unique_ptr<WebController>(AppModel&)> web;
    std::function<PanelAndFullScreen(AppModel&, WebController&)> panel;
    // The windows, on the desktop's look and the launch's keyboard-navigation switch.
    std::function<std::unique_ptr<Windows>(AppModel&, Appearance&, KeyboardNavigation&)> windows;
    std::function<std::unique_ptr<Notifier>(AppModel&)> notifier;
    std::function<std::unique_ptr<SelfUpdater>(AppModel&, SelfUpdater::PageBusy)> updater;
    std::function<std::unique_ptr<MacDevice>(AppModel&, Notifier&)> device;
    // The bridge speaks to the page through the web controller's own view.
    std::function<std::unique_ptr<PageBridge>(AppModel&, WebView&)> bridge;
};

} // namespace pelloro
