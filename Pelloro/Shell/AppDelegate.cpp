/*
 * Builds the app's controllers at launch, wires them together and then passes clicks, shortcuts,
 * second starts and notifications on to them. launched makes the tray item and posts finishLaunch,
 * which makes the web view, panel, windows and the rest in the order they need one another, and
 * ends by choosing what to show. Until that turn has run those controllers are null, so entry
 * points that can be reached early test for them. Menus and windows reach the controllers through
 * the action table in model_, which finishLaunch fills. Callbacks hold the delegate weakly,
 * because they can run after it is gone.
 */
#include "Pelloro/Shell/AppDelegate.h"

#include "Pelloro/Install/Relaunch.h"
#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/MainMenu.h"
#include "PelloroCore/AppUpdate.h"
#include "Platform/Log.h"

#include <unistd.h>
#include <utility>

namespace pelloro {

namespace {

// The identifier the desktop knows this app by when the bundle says nothing.
constexpr std::string_view defaultIdentifier = "com.pelloro.mac";

} // namespace

// The sign-in is made here, ahead of the other controllers, so openAddress can use it before the
// launch has finished. Members are initialised in the order the class declares them, so makers_
// has to be declared before google_.
AppDelegate::AppDelegate(Services services, Facts facts, ControllerMakers makers)
    : services_(std::move(services)), facts_(std::move(facts)), makers_(std::move(makers)),
      google_(makers_.googleSignIn()) {}

void AppDelegate::launched() {
    // Made once, even if this method runs again. The navigation is built from the appearance and
    // started on the input monitor, so it comes last of the three.
    if (!keyboardNavigation_) {
        appearance_ = makers_.appearance();
        input_ = makers_.inputMonitor();
        keyboardNavigation_ = std::make_unique<KeyboardNavigation>(*appearance_);
        keyboardNavigation_->start(*input_);
    }

    if (services_.application.anotherCopyIsRunning()) {
        Log::app.info("another copy is running: quitting");
        // On this desktop a second start is how the user asks the running copy to come forward, or to
        // do what its flags ask.
        services_.application.askRunningCopyToComeForward(LaunchChoice::handedOver(facts_.arguments));
        services_.application.terminate();
        // Returns whatever terminate does in the meantime: this copy must not go on to make a tray
        // item or post finishLaunch.
        return;
    }

    // The tray first: the web engine and the panel take most of the launch, and the item is what tells
    // the user the app runs. Until the rest is made, on the next turn, the menu's rows run the model's
    // no-op actions and a click on the item does nothing.
    setUpStatusItem();
    Log::app.info("tray ready");
    services_.queue.post(bindWeak(weak_.get(), &AppDelegate::finishLaunch));
}

// Each step below makes or wires one thing; the order matters to the controllers that take others.
void AppDelegate::finishLaunch() {
    removeLeftovers();
    // Whenever this copy runs it is the one the desktop starts: from its application list, for the
    // browser's pelloro-mac: hand-back, and for the desktop's shortcuts that know the app by its id.
    if (auto install = services_.installOnDesktop)
        install();

    // The web view comes first because the panel, the bridge and several callbacks below are built
    // on it.
    web_ = makers_.web(model_);
    // The page loads while the rest is made: the web process starts now, and the panel shows the
    // load's state from when it is made.
    web_->load(facts_.serviceBase + "/inbox");
    auto made = makers_.panel(model_, *web_);
    panel_ = std::move(made.panel);
    fullScreen_ = std::move(made.fullScreen);
    // The maker returns the panel and the full-screen flow together; the panel gets its weak link
    // to the flow only here, once both are in their members.
    panel_->setFullScreen(fullScreen_->asWeak());
    windows_ = makers_.windows(model_, *appearance_, *keyboardNavigation_);

    const auto weak = weak_.get();
    // The sign-in returns to the page shown now, not to the address of the sign-in link.
    web_->onGoogleSignIn = weakly(weak, [](AppDelegate& self, const std::string&) {
        self.google_->start(self.web_->currentAddress());
    });
    // The sign-in ends in two steps: the page is loaded with the address handed back, then the
    // panel is shown so the user sees the result.
    google_->onFinish = weakly(weak, [](AppDelegate& self, std::string address, std::string page) {
        self.web_->loadSignIn(address, page);
        self.showPanel("sign-in");
    });

    notifier_ = makers_.notifier(model_);
    // Tests the weak pointer by hand because the answer must be given even when the delegate is
    // gone; the caller then hears notHere.
    notifier_->onOpen = [weak](std::string address, std::optional<PageNews> news, UserTime time,
                               Notifier::Answer answer) {
        if (AppDelegate* self = weak.get())
            self->openNotification(std::move(address), std::move(news), time, std::move(answer));
        else
            answer(PageNews::Opened::notHere);
    };

    // Without a bundle there is nothing to move, and mover_ stays null. inApplications then
    // answers false and place answers "elsewhere", so the code below needs no case of its own.
    if (facts_.bundle) {
        // The quit closure captures this reference, which stands for the Application itself. It
        // therefore stays valid after this block, for as long as that object lives.
        Application& application = services_.application;
        mover_ = std::make_unique<Mover>(
            Mover::Services{.queue = services_.queue,
                            .reporter = services_.reporter,
                            .trash = services_.trash,
                            .signature = services_.signature,
                            .requirement = BundleSignature::Requirement::builtIn(),
                            .relaunch =
                                [&processes = services_.processes,
                                 &reporter = services_.reporter](const std::filesystem::path& app) {
                                    Relaunch::start(processes, reporter, app, {},
                                                    static_cast<long>(::getpid()));
                                },
                            .quit = [&application] { application.terminate(); },
                            .install = services_.installCopy},
            *facts_.bundle, facts_.folders);
    }
    // Several entries use controllers made further down, such as updater_, loginItem_ and
    // shortcuts_, without testing them. Nothing between here and there may run those entries.
    model_.actions.set(actions());
    // Comes after the mover is made, since the answer is taken from it.
    model_.inApplications.set(inApplications());

    // Lets the updater ask whether the page is busy. No value means that it is not known: the
    // delegate is gone, the page has no updater, or the page gave no state. Each path answers, so
    // the updater is not left waiting.
    updater_ = makers_.updater(model_, [weak](std::function<void(std::optional<bool>)> answer) {
        AppDelegate* self = weak.get();
        PageUpdater* pages = self ? self->web_->updater() : nullptr;
        if (!pages) {
            answer(std::nullopt);
            return;
        }
        pages->pageState([answer](std::optional<PageUpdate::PageState> state) {
            answer(state ? std::optional<bool>(state->busy) : std::nullopt);
        });
    });

    loginItem_ = std::make_unique<LoginItem>(model_, services_.settings, services_.loginItems,
                                             services_.reporter, facts_.bundle, facts_.folders);
    shortcuts_ = std::make_unique<ShortcutController>(model_, services_.settings, services_.reporter,
                                                      makers_.hotKey(), services_.layout, shortcutPressed());

    // The action table is already set at this point, and the web view that the menu's commands use
    // exists.
    installMainMenu();

    // Takes the notifier by reference, so the notifier has to be made before it.
    device_ = makers_.device(model_, *notifier_);
    device_->onTellPage = weakly(weak, [](AppDelegate& self, std::vector<PageNews> news) {
        if (news.empty())
            return;
        // The news reaches the page on a later turn, not inside the device's own call. The
        // delegate may go in between, so it is looked up again then.
        self.services_.queue.post(weakly(self.weak_.get(), [news = std::move(news)](AppDelegate& later) {
            // Nobody waits to hear how the page took this news, so the answer is dropped.
            later.web_->tell(news, [](PageNews::Opened) {});
        }));
    });

    bridge_ = makers_.bridge(model_, web_->webView());
    // As with onOpen, the caller waits for done, so it is called even when there is no delegate
    // left to ask for the permission.
    bridge_->onAllow = [weak](std::function<void()> done) {
        if (AppDelegate* self = weak.get())
            self->notifier_->requestPermission(std::move(done));
        else
            done();
    };
    // Has to return a value, so the missing delegate is handled here and reads as no device id.
    bridge_->onDeviceId = [weak]() -> std::optional<std::string> {
        AppDelegate* self = weak.get();
        return self ? self->deviceId() : std::nullopt;
    };

    services_.reporter.step("launched", {{"place", place()}, {"distribution", "download"}});
    // The step above asks for a send after 20 s, and this request replaces it with 10 s. A later
    // event replaces it in turn.
    services_.reporter.flush(Seconds(10));
    updater_->start();
    Log::app.info("launched");

    const auto& arguments = facts_.arguments;
    auto& application = services_.application;
    // Comes last because what it shows needs the panel, the windows and the action table. The
    // choice itself is worked out from plain facts, and choose carries it out.
    choose(LaunchChoice::decide({
        .arguments = arguments,
        .launchedAtLogin =
            [&arguments, &application] {
                // Handed over as a function, so the system's uptime is read only if decide calls
                // it.
                return LaunchChoice::launchedAtLogin(
                    LaunchChoice::hasFlag(arguments, LaunchChoice::loginFlag), application.systemUptime());
            },
        .updatesItself = AppUpdate::enabled(facts_.bundleIdentifier),
        .inApplications = inApplications(),
        .firstRunDone = firstRunDone(),
        .showInMenuBar = model_.showInMenuBar.get(),
    }));
}

void AppDelegate::removeLeftovers() {
    // The first function does the removal in the background on its own copy of the places, and the
    // second logs what it returned. Neither touches the delegate, so no weak pointer is needed.
    services_.queue.background<std::vector<std::filesystem::path>>(
        [places = facts_.leftovers] { return Leftovers::remove(places); },
        [](std::vector<std::filesystem::path> removed) {
            for (const auto& path : removed)
                Log::app.info("removed what an earlier run left: " + path.string());
        });
}

// The first-run mark is written before anything is shown, so it is kept even if the app quits
// while the window is open.
void AppDelegate::choose(const LaunchChoice& choice) {
    if (choice.marksFirstRunDone)
        SettingsKeys::firstRunDone.write(services_.settings, true);
    switch (choice.show) {
    case LaunchChoice::Show::panel:
        panel_->show("launch", {now()}, std::nullopt);
        break;
    case LaunchChoice::Show::settings:
        openSettings();
        break;
    case LaunchChoice::Show::nothing:
        break;
    case LaunchChoice::Show::firstRun:
        openFirstRun();
        break;
    case LaunchChoice::Show::moveToApplications:
        // The first-run setting is read when the move is declined, not when the window opens. A
        // new user who declines can so still be led to the first-run window.
        windows_->openMoveToApplications(weakly(weak_.get(), [](AppDelegate& self) {
            if (LaunchChoice::afterMoveDeclined(self.firstRunDone()) == LaunchChoice::Show::firstRun)
                self.openFirstRun();
        }));
        break;
    }
}

// Through the action table, which hides the panel first.
void AppDelegate::openSettings() {
    // The function is copied out before it is called, so it stays whole even if what it runs
    // replaces the table.
    auto open = model_.actions.get().openSettings;
    open();
}

void AppDelegate::openFirstRun() {
    // The panel is shown when the first-run window calls back, not together with it.
    windows_->openFirstRun(weakly(weak_.get(), [](AppDelegate& self) { self.showPanel("first run"); }));
}

// Opens what a notification points to and gives exactly one answer on either path. Without news
// the address is loaded straight away; with news the page is asked first, and the address is
// loaded only if the page did not open it in place.
void AppDelegate::openNotification(std::string address, std::optional<PageNews> news, UserTime time,
                                   Notifier::Answer answer) {
    if (!news) {
        web_->open(address);
        showPanel("notification", time);
        answer(PageNews::Opened::notHere);
        return;
    }
    // The panel waits for the page's answer, so it appears with the right content already chosen.
    // The address and the answer are moved into the callback, because this call has returned by
    // the time a late answer comes.
    web_->tell({*news}, [weak = weak_.get(), address = std::move(address), time,
                         answer = std::move(answer)](PageNews::Opened opened) {
        if (AppDelegate* self = weak.get()) {
            if (!opened.inPlace)
                self->web_->open(address);
            self->showPanel("notification", time);
        }
        // Stands outside the test for the delegate, so the notifier hears the page's answer even
        // when there is no delegate left to show the panel.
        answer(opened);
    });
}

void AppDelegate::reopen() {
    // With the menu bar item hidden and the flow in floating mode, starting the app again opens
    // the settings instead of the panel. fullScreen_ is null until finishLaunch has run, so it is
    // tested before its mode is read.
    if (!model_.showInMenuBar.get() && fullScreen_ && fullScreen_->mode() == FullScreenFlow::Mode::floating) {
        openSettings();
        return;
    }
    if (panel_)
        panel_->show("reopen", {now()}, std::nullopt);
}

// Carries out the flags a second start handed over. Unlike reopen, show goes to the panel directly
// and never turns to the settings. A request that comes before finishLaunch has run is dropped, as
// the panel is null and the table's entries do nothing yet.
void AppDelegate::secondStart(const std::vector<std::string>& flags) {
    switch (LaunchChoice::secondStart(flags)) {
    case LaunchChoice::SecondStart::reopen:
        reopen();
        return;
    case LaunchChoice::SecondStart::show:
        showPanel("launch");
        return;
    case LaunchChoice::SecondStart::settings:
        openSettings();
        return;
    case LaunchChoice::SecondStart::toggle:
        if (panel_)
            panel_->toggle("command", {now()});
        return;
    }
}

void AppDelegate::openAddress(const std::string& address) {
    // The browser hands back a sign-in; the sign-in itself decides whether it was waiting for one.
    google_->callback(address);
}

void AppDelegate::becameActive() {
    // The permission is read on the next turn; the login item's state is refreshed first, right here.
    postToNotifier([](Notifier& notifier) { notifier.refreshPermission([] {}); });
    // The app can become active before finishLaunch has made the login item.
    if (loginItem_)
        loginItem_->refresh();
}

// Tells the controllers that have something to finish. The tests matter when the app quits early,
// for example because another copy was running, as none of the three exists then.
void AppDelegate::willTerminate() {
    Log::app.info("quitting");
    if (fullScreen_)
        fullScreen_->quitting();
    if (updater_)
        updater_->quitting();
    if (notifier_)
        notifier_->quitting();
}

// Passes on the time of the key press itself, where the menu and the tray have to use the current
// time.
std::function<void(UserTime)> AppDelegate::shortcutPressed() {
    return weakly(weak_.get(), [](AppDelegate& self, UserTime press) {
        if (self.panel_)
            self.panel_->toggle("shortcut", press);
    });
}

// Runs the work on a later turn and drops it if the delegate or the notifier is missing by then.
// The work must own what it captures, since the caller has returned.
void AppDelegate::postToNotifier(std::function<void(Notifier&)> work) {
    services_.queue.post(weakly(weak_.get(), [work = std::move(work)](AppDelegate& self) {
        if (self.notifier_)
            work(*self.notifier_);
    }));
}

// Uses the time of the user's own action when the caller has one, and the current time otherwise.
// Before the panel is made it does nothing.
void AppDelegate::showPanel(const std::string& source, std::optional<UserTime> time) {
    if (panel_)
        panel_->show(source, time.value_or(UserTime{now()}), std::nullopt);
}

bool AppDelegate::inApplications() const {
    return mover_ && mover_->inApplications();
}

std::string AppDelegate::place() const {
    return mover_ ? mover_->place() : std::string(BundlePlace::text(BundlePlace::Place::elsewhere));
}

bool AppDelegate::firstRunDone() const {
    return SettingsKeys::firstRunDone.read(services_.settings);
}

std::optional<std::string> AppDelegate::deviceId() const {
    return SettingsKeys::deviceId.read(services_.settings);
}

// Every entry holds the delegate weakly and looks its controller up when it runs; none holds a
// controller itself.
AppModel::Actions AppDelegate::actions() {
    const auto weak = weak_.get();
    // The delegate is looked up again for the second half: hiding may run code that ends it.
    auto hideThenOpen = [weak](std::string reason, void (Windows::*open)()) {
        return [weak, reason = std::move(reason), open] {
            if (AppDelegate* self = weak.get())
                self->panel_->hide(reason);
            // The dereference binds tighter than the member pointer call, so this takes the
            // windows object first and then calls the chosen method on it. One helper so serves
            // both the settings and the about window.
            if (AppDelegate* self = weak.get())
                (*self->windows_.*open)();
        };
    };
    Application& application = services_.application;
    Workspace& workspace = services_.workspace;
    // Copied into the closure below, which therefore needs no delegate to know the identifier.
    const std::string identifier = facts_.bundleIdentifier.value_or(std::string(defaultIdentifier));

    AppModel::Actions table;
    table.togglePanel = weakly(weak, [](AppDelegate& self) { self.panel_->toggle("menu", {self.now()}); });
    table.showPanel = weakly(weak, [](AppDelegate& self) { self.showPanel("menu"); });
    table.reload = weakly(weak, [](AppDelegate& self) { self.web_->reload(); });
    table.openSettings = hideThenOpen("settings", &Windows::openSettings);
    table.openAbout = hideThenOpen("about", &Windows::openAbout);
    // Holds the application and not the delegate, so quitting works even when the delegate is
    // gone.
    table.quit = [&application] { application.terminate(); };
    // Passes back what the controller answers. With the delegate gone there is nothing to set and
    // no text to return.
    table.setShortcut = [weak](Shortcut shortcut) -> std::optional<std::string> {
        AppDelegate* self = weak.get();
        return self ? self->shortcuts_->set(shortcut) : std::nullopt;
    };
    table.pauseShortcut =
        weakly(weak, [](AppDelegate& self, bool paused) { self.shortcuts_->pause(paused); });
    table.allowNotifications = weakly(weak, [](AppDelegate& self) {
        self.postToNotifier([](Notifier& notifier) { notifier.requestPermission([] {}); });
    });
    table.openNotificationSettings = [&workspace, &reporter = services_.reporter, identifier] {
        workspace.openNotificationSettings(identifier);
        reporter.step("notification settings opened");
    };
    table.turnNotificationsBackOn = weakly(weak, [](AppDelegate& self) { self.device_->turnBackOn(); });
    table.sendTestNotification = weakly(weak, [](AppDelegate& self) {
        self.postToNotifier(
            [deviceId = self.deviceId()](Notifier& notifier) { notifier.sendTest(deviceId); });
    });
    table.openPage = weakly(weak, [](AppDelegate& self, std::string path) {
        // The page is sent to the path before the panel is shown, so the panel opens on its way to
        // the right place.
        self.web_->openPath(path);
        self.showPanel("settings");
    });
    table.openInBrowser = weakly(weak, [](AppDelegate& self) {
        if (auto address = self.web_->pageURL())
            self.services_.workspace.open(*address);
        // The panel is hidden even when the page has no address to open.
        self.panel_->hide("open in browser");
    });
    table.putPanelBack = weakly(weak, [](AppDelegate& self) { self.panel_->putBack(); });
    table.enterFullScreen =
        weakly(weak, [](AppDelegate& self, std::string source) { self.fullScreen_->enter(source); });
    table.leaveFullScreen =
        weakly(weak, [](AppDelegate& self, std::string source) { self.fullScreen_->leave(source, true); });
    table.setOpenAtLogin =
        weakly(weak, [](AppDelegate& self, bool on) { self.loginItem_->set(on, "settings"); });
    table.setShowInMenuBar =
        weakly(weak, [](AppDelegate& self, bool show) { self.statusItem_->setShowInMenuBar(show); });
    table.openLoginItems = weakly(weak, [](AppDelegate& self) {
        self.services_.workspace.openLoginItems();
        self.services_.reporter.step("login items opened");
    });
    table.checkForUpdates =
        weakly(weak, [](AppDelegate& self) { self.updater_->check(AppUpdate::Reason::asked); });
    table.restartToUpdate = weakly(weak, [](AppDelegate& self) {
        // Installs only an update that is already staged; otherwise the same command starts a
        // check as if the user had asked for one.
        if (self.updater_->hasStaged())
            self.updater_->install("restart", true);
        else
            self.updater_->check(AppUpdate::Reason::asked);
    });
    table.downloadUpdate = weakly(weak, [](AppDelegate& self) {
        // The archive of the version found, on the download host the configuration names; a disk image
        // would be of no use on this desktop.
        auto address = self.updater_->manualDownload();
        // Without a version found there is no address, and returning here also keeps the step
        // below from being reported.
        if (!address) {
            Log::app.notice("update download asked: no version found to download");
            return;
        }
        self.services_.workspace.open(*address);
        self.services_.reporter.step("update download opened");
    });
    table.moveToApplications = weakly(weak, [](AppDelegate& self) {
        if (self.mover_)
            self.mover_->move(self.model_);
        else
            Log::app.notice("move to Applications asked: the app runs from no bundle");
    });
    return table;
}

// --- Main menu ---------------------------------------------------------------------------------------

void AppDelegate::installMainMenu() {
    Application& application = services_.application;
    // Kept in a member because accelerators walks the menus just after this, and so must run
    // second.
    menus_ = MainMenu::menus(
        model_, {
                    .quit = [&application] { application.terminate(); },
                    .reload = weakly(weak_.get(), [](AppDelegate& self) { self.web_->reload(); }),
                    .zoom = bindWeak(weak_.get(), &AppDelegate::zoom),
                });
    services_.application.setAccelerators(accelerators());
}

// Flattens the menus into one list of keys, leaving out items without one. Editing items alone
// also carry their command in the third field; the others leave it empty.
std::vector<Accelerator> AppDelegate::accelerators() {
    const auto weak = weak_.get();
    std::vector<Accelerator> keys;
    for (const auto& menu : menus_) {
        for (const auto& item : menu.items) {
            auto accelerator = item.accelerator();
            if (!accelerator)
                continue;
            switch (item.kind) {
            case MenuItem::Kind::action:
                keys.push_back({*accelerator, item.run, {}});
                break;
            case MenuItem::Kind::editing:
                // The command is given twice: the closure sends it to the web view, and the third
                // field tells the application which editing command the key stands for.
                keys.push_back({*accelerator,
                                weakly(weak,
                                       [command = item.command](AppDelegate& self) {
                                           if (self.web_)
                                               self.web_->editingCommand(command);
                                       }),
                                item.command});
                break;
            case MenuItem::Kind::window:
                // The panel's one window command: its keys ask for full screen with the source
                // "keyboard", as the panel's own command does.
                keys.push_back({*accelerator,
                                weakly(weak,
                                       [](AppDelegate& self) {
                                           // Looked up when the key is pressed and not when the
                                           // list is built, so it follows the table as it is then.
                                           // The copy keeps the function whole during the call.
                                           auto enter = self.model_.actions.get().enterFullScreen;
                                           enter("keyboard");
                                       }),
                                {}});
                break;
            case MenuItem::Kind::separator:
                break;
            }
        }
    }
    return keys;
}

void AppDelegate::zoom(PageZoom::Change change) {
    // The menu and its keys can outlast or precede the web view, and without one there is no zoom
    // to start from.
    if (!web_)
        return;
    const double zoom = PageZoom::next(change, web_->zoom());
    web_->setZoom(zoom);
    // The new zoom is saved as soon as it is set, so it is kept even if the app ends without a
    // normal quit.
    SettingsKeys::pageZoom.write(services_.settings, zoom);
    // Comes after setZoom, so the inset is applied with the new zoom in force.
    web_->applyTopInset();
}

// --- Status item -------------------------------------------------------------------------------------

void AppDelegate::setUpStatusItem() {
    // Built from the services, the model and the desktop's item alone. It needs nothing that
    // finishLaunch makes, which is what lets it come first.
    statusItem_ =
        std::make_unique<StatusItemController>(StatusItemController::Services{.model = model_,
                                                                              .queue = services_.queue,
                                                                              .settings = services_.settings,
                                                                              .reporter = services_.reporter},
                                               makers_.statusItem());
    statusItem_->onClick = bindWeak(weak_.get(), &AppDelegate::statusItemClicked);
}

// A click comes with no time of its own: the panel takes the X server's.
void AppDelegate::statusItemClicked() {
    // A click that comes before the panel exists is dropped, not kept for later.
    if (panel_)
        panel_->toggle("menu bar", {now()});
}

} // namespace pelloro
