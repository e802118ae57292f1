// The spine of the app: the one object that makes every long-lived controller at launch, wires the
// controllers of different parts to each other through closures, fills the model's action table,
// installs the menu keys and the status item, and decides what the launch shows. It also answers the
// desktop's reopen, become-active and will-terminate moments.
//
//   AppDelegate delegate(services, facts, makers);
//   application.onLaunched = [&] { delegate.launched(); };
//   application.onReopen = [&] { delegate.reopen(); };
//   application.onOpenAddress = [&](std::string address) { delegate.openAddress(address); };
//   application.onSecondStart = [&](std::vector<std::string> flags) { delegate.secondStart(flags); };
//
// The delegate alone owns its controllers, for the life of the process; each is made once, at its step
// of the launch, and never replaced. Everything it installs elsewhere (the action table, the controllers'
// callbacks, the menu keys, the status item's callbacks) and the work it posts hold it weakly and do
// nothing once it is gone; none of it holds a controller, so nothing it leaves behind keeps one alive.
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Install/BundlePlace.h"
#include "Pelloro/Install/LoginItem.h"
#include "Pelloro/Install/Mover.h"
#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/ControllerMakers.h"
#include "Pelloro/Shell/LaunchChoice.h"
#include "Pelloro/Shell/MenuItem.h"
#include "Pelloro/Shell/PageZoom.h"
#include "Pelloro/Shell/ShortcutController.h"
#include "Pelloro/Shell/StatusItemController.h"
#include "Pelloro/Theme/KeyboardNavigation.h"
#include "Pelloro/Update/Leftovers.h"
#include "Platform/Appearance.h"
#include "Platform/Application.h"
#include "Platform/BundleSignature.h"
#include "Platform/HotKey.h"
#include "Platform/InputMonitor.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/LoginItemService.h"
#include "Platform/MainQueue.h"
#include "Platform/ProcessRunner.h"
#include "Platform/SettingsStore.h"
#include "Platform/StatusItem.h"
#include "Platform/Subscription.h"
#include "Platform/Trash.h"
#include "Platform/WeakPtr.h"
#include "Platform/Workspace.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class AppDelegate {
public:
    // The platform the delegate works on; all of it outlives the delegate.
    struct Services {
        Application& application;
        MainQueue& queue;
        SettingsStore& settings;
        Workspace& workspace;
        // Names keys as the user's keyboard prints them, for the shortcut's messages.
        const KeyboardLayout& layout;
        // The desktop's record of what starts at login.
        LoginItemService& loginItems;
        Reporter& reporter;
        // Runs the relaunch script after a move.
        ProcessRunner& processes;
        // Where the move to Applications puts the copies it replaces.
        std::shared_ptr<Trash> trash;
        // Checks the copy a move makes.
        std::shared_ptr<const BundleSignature> signature;
        // Installs the copy that runs on the desktop (its desktop entry, the pelloro-mac: handler, its
        // icon), once it is known to be the only copy running; empty does nothing.
        std::function<void()> installOnDesktop;
        // Installs the copy a move made, at the given "Pelloro.app" folder, before it is started.
        std::function<void(const std::filesystem::path& bundle)> installCopy;
    };

    // What this run of the app is.
    struct Facts {
        // The whole command line, program path first.
        std::vector<std::string> arguments;
        // The running copy's "Pelloro.app" folder; none when it does not run from one.
        std::optional<std::filesystem::path> bundle;
        // The bundle's identifier; none without a bundle.
        std::optional<std::string> bundleIdentifier;
        BundlePlace::Folders folders;
        // The service's base address, no trailing "/".
        std::string serviceBase;
        // Where an earlier run may have left copies and temporaries behind; cleared once this copy is
        // the only one running.
        Leftovers::Places leftovers;
    };

    AppDelegate(Services services, Facts facts, ControllerMakers makers);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch has finished: the single-copy rule and the tray now, everything else up to the launch
    // choice on the next turn.
    void launched();
    // The user started the app again while it runs.
    void reopen();
    // The user started the app again with flags while it runs: each asks what a first start with it
    // would do ("--show", "--settings"), "--toggle" toggles the panel, and none is a reopen.
    void secondStart(const std::vector<std::string>& flags);
    // A "pelloro-mac:" address reached the app (the browser handing back a Google sign-in).
    void openAddress(const std::string& address);
    // One of the app's windows became active.
    void becameActive();
    // The app is ending.
    void willTerminate();

    AppModel& model() { return model_; }

    // The process's keyboard-navigation switch and the look it drives; none before the launch.
    KeyboardNavigation* keyboardNavigation() const { return keyboardNavigation_.get(); }
    Appearance* appearance() const { return appearance_.get(); }

    // The controllers, none before their step of the launch (and for good in a refused second copy).
    WebController* web() const { return web_.get(); }
    PanelController* panel() const { return panel_.get(); }
    FullScreenController* fullScreen() const { return fullScreen_.get(); }
    Windows* windows() const { return windows_.get(); }
    GoogleSignIn& google() const { return *google_; }
    Notifier* notifier() const { return notifier_.get(); }
    MacDevice* device() const { return device_.get(); }
    StatusItem* statusItem() const { return statusItem_ ? &statusItem_->item() : nullptr; }
    PageBridge* bridge() const { return bridge_.get(); }
    SelfUpdater* updater() const { return updater_.get(); }
    ShortcutController* shortcuts() const { return shortcuts_.get(); }
    LoginItem* loginItem() const { return loginItem_.get(); }

    // What a press of the global shortcut does: toggles the panel with the source "shortcut".
    std::function<void(UserTime press)> shortcutPressed();

    // The main menu's items; their keys are the accelerators installed at launch.
    const std::vector<Menu>& menus() const { return menus_; }
    // The accelerators of `menus`: every item with a key.
    std::vector<Accelerator> accelerators();

private:
    // The launch after the tray is up: every controller, the page's load and the launch choice.
    void finishLaunch();
    AppModel::Actions actions();
    void removeLeftovers();
    void installMainMenu();
    void setUpStatusItem();
    void statusItemClicked();
    void zoom(PageZoom::Change change);
    void showPanel(const std::string& source, std::optional<UserTime> time = std::nullopt);
    void openSettings();
    void openFirstRun();
    void openNotification(std::string address, std::optional<PageNews> news, UserTime time,
                          Notifier::Answer answer);
    // Runs `work` with the notifier on the next turn, unless the delegate is gone by then.
    void postToNotifier(std::function<void(Notifier&)> work);
    void choose(const LaunchChoice& choice);
    bool inApplications() const;
    std::string place() const;
    bool firstRunDone() const;
    std::optional<std::string> deviceId() const;
    Seconds now() const { return services_.queue.now(); }

    Services services_;
    Facts facts_;
    ControllerMakers makers_;

    // Each declared after what it is built on, so that it goes first and never holds a reference to
    // something gone: every controller after the model, the look and keyboard navigation; the panel,
    // full screen and the bridge (through its view) after the web controller; full screen after the
    // panel; the device after the notifier. The weak references go before all of them (last member).
    AppModel model_;
    std::unique_ptr<Appearance> appearance_;
    std::unique_ptr<InputMonitor> input_;
    std::unique_ptr<KeyboardNavigation> keyboardNavigation_;
    std::unique_ptr<WebController> web_;
    std::unique_ptr<PanelController> panel_;
    std::unique_ptr<FullScreenController> fullScreen_;
    std::unique_ptr<ShortcutController> shortcuts_;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<GoogleSignIn> google_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<MacDevice> device_;
    std::unique_ptr<StatusItemController> statusItem_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<PageBridge> bridge_;
    std::unique_ptr<SelfUpdater> updater_;
    // None when the app runs from no bundle: there is nothing to move.
    std::unique_ptr<Mover> mover_;

    std::vector<Menu> menus_;

    WeakPtrFactory<AppDelegate> weak_{this}; // last
};

} // namespace pelloro
