#include "Pelloro/Shell/AppDelegate.h"

#include "Pelloro/Install/Relaunch.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/MainMenu.h"
#include "PelloroCore/AppUpdate.h"
#include "Platform/Log.h"

#include <unistd.h>
#include <utility>

namespace pelloro {

namespace {

constexpr std::string_view firstRunDoneKey = "firstRunDone";
constexpr std::string_view showInMenuBarKey = "showInMenuBar";
constexpr std::string_view deviceIdKey = "macDeviceId";
constexpr std::string_view deviceRemovedKey = "macDeviceRemoved";

// The identifier the desktop knows this app by when the bundle says nothing.
constexpr std::string_view defaultIdentifier = "com.pelloro.mac";

} // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(Services services, Facts facts, ControllerMakers makers) {
    return std::shared_ptr<AppDelegate>(
        new AppDelegate(std::move(services), std::move(facts), std::move(makers)));
}

AppDelegate::AppDelegate(Services services, Facts facts, ControllerMakers makers)
    : services_(std::move(services)), facts_(std::move(facts)), makers_(std::move(makers)),
      google_(makers_.googleSignIn()) {}

// Each step below makes or wires one thing; the order matters to the controllers that take others.
void AppDelegate::launched() {
    if (!keyboardNavigation_) {
        appearance_ = services_.makeAppearance();
        input_ = services_.makeInputMonitor();
        keyboardNavigation_ = std::make_unique<KeyboardNavigation>(*appearance_);
        keyboardNavigation_->start(*input_);
    }

    if (services_.application.anotherCopyIsRunning()) {
        Log::app.info("another copy is running: quitting");
        // On this desktop a second start is how the user asks the running copy to come forward.
        services_.application.askRunningCopyToComeForward();
        services_.application.terminate();
        return;
    }

    // Windows never form tabs on this desktop: nothing to turn off.

    web_ = makers_.web(model_);
    panel_ = makers_.panel(model_, *web_);
    fullScreen_ = makers_.fullScreen(model_, *web_, *panel_);
    panel_->setFullScreen(fullScreen_);
    windows_ = makers_.windows(model_);
    google_->setAnchor(panel_->window());

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    fullScreen_->onWindowChange = [weak](HostWindowRef window) {
        if (auto self = weak.lock())
            self->google_->setAnchor(std::move(window));
    };
    web_->onGoogleSignIn = [weak](const std::string&) {
        // The sign-in returns to the page shown now, not to the address of the sign-in link.
        if (auto self = weak.lock())
            self->google_->start(self->web_->currentAddress());
    };
    google_->onFinish = [weak](std::string address) {
        if (auto self = weak.lock()) {
            self->web_->load(address);
            self->showPanel("sign-in");
        }
    };

    notifier_ = makers_.notifier(model_);
    notifier_->open = [weak](std::string address, std::optional<PageNews> news, Notifier::Answer answer) {
        auto self = weak.lock();
        if (!self) {
            answer(PageNews::Opened::notHere);
            return;
        }
        if (!news) {
            self->web_->open(address);
            self->showPanel("notification");
            answer(PageNews::Opened::notHere);
            return;
        }
        self->web_->tell({*news}, [weak, address, answer](PageNews::Opened opened) {
            if (auto still = weak.lock()) {
                if (!opened.inPlace)
                    still->web_->open(address);
                still->showPanel("notification");
            }
            answer(opened);
        });
    };

    if (facts_.bundle) {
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
                            .quit = [&application] { application.terminate(); }},
            *facts_.bundle, facts_.folders);
    }
    model_.actions.set(actions());
    model_.inApplications.set(inApplications());

    updater_ = makers_.updater(model_, [weak](std::function<void(std::optional<bool>)> answer) {
        auto self = weak.lock();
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
    shortcuts_ =
        std::make_unique<ShortcutController>(model_, services_.settings, services_.reporter,
                                             services_.makeHotKey(), services_.layout, shortcutPressed());

    installMainMenu();
    setUpStatusItem();

    web_->load(facts_.serviceBase + "/inbox");

    device_ = makers_.device(model_, *notifier_);
    device_->tellPage = [weak](std::vector<PageNews> news) {
        if (news.empty())
            return;
        auto self = weak.lock();
        if (!self)
            return;
        self->services_.queue.post([self, news = std::move(news)]() mutable {
            self->web_->tell(std::move(news), [](PageNews::Opened) {});
        });
    };

    bridge_ = makers_.bridge(model_, *web_);
    bridge_->allow = [weak](std::function<void()> done) {
        auto self = weak.lock();
        if (!self) {
            done();
            return;
        }
        self->notifier_->requestPermission(std::move(done));
    };
    bridge_->deviceId = [weak]() -> std::optional<std::string> {
        auto self = weak.lock();
        if (!self)
            return std::nullopt;
        return self->services_.settings.get<std::string>(deviceIdKey);
    };

    services_.reporter.step("launched", {{"place", place()}, {"distribution", "download"}});
    services_.reporter.flush(Seconds(10));
    updater_->start();
    Log::app.info("launched");

    const auto& arguments = facts_.arguments;
    auto& application = services_.application;
    choose(LaunchChoice::decide({
        .arguments = arguments,
        .launchedAtLogin =
            [&arguments, &application] {
                return LaunchChoice::launchedAtLogin(
                    LaunchChoice::hasFlag(arguments, LaunchChoice::loginFlag), application.systemUptime());
            },
        .updatesItself = AppUpdate::enabled(facts_.bundleIdentifier),
        .inApplications = inApplications(),
        .firstRunDone = firstRunDone(),
        .showInMenuBar = model_.showInMenuBar.get(),
    }));
}

void AppDelegate::choose(const LaunchChoice& choice) {
    if (choice.marksFirstRunDone)
        services_.settings.set(firstRunDoneKey, true);
    switch (choice.show) {
    case LaunchChoice::Show::panel:
        panel_->show("launch", now(), std::nullopt);
        break;
    case LaunchChoice::Show::settings: {
        auto run = model_.actions.get().openSettings;
        run();
        break;
    }
    case LaunchChoice::Show::nothing:
        break;
    case LaunchChoice::Show::firstRun:
        openFirstRun();
        break;
    case LaunchChoice::Show::moveToApplications:
        windows_->openMoveToApplications([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && LaunchChoice::afterMoveDeclined(self->firstRunDone()) == LaunchChoice::Show::firstRun)
                self->openFirstRun();
        });
        break;
    }
}

void AppDelegate::openFirstRun() {
    windows_->openFirstRun([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->showPanel("first run");
    });
}

void AppDelegate::reopen() {
    if (!model_.showInMenuBar.get() && fullScreen_ && fullScreen_->mode() == FullScreenFlow::Mode::floating) {
        auto run = model_.actions.get().openSettings;
        run();
        return;
    }
    if (panel_)
        panel_->show("reopen", now(), std::nullopt);
}

void AppDelegate::becameActive() {
    // The permission is read on the next turn; the login item's state is refreshed first, right here.
    services_.queue.post([self = shared_from_this()] {
        if (self->notifier_)
            self->notifier_->refreshPermission([self] {});
    });
    if (loginItem_)
        loginItem_->refresh();
}

void AppDelegate::willTerminate() {
    Log::app.info("quitting");
    if (fullScreen_)
        fullScreen_->quitting();
    if (updater_)
        updater_->quitting();
}

std::function<void(Seconds)> AppDelegate::shortcutPressed() {
    return [weak = weak_from_this()](Seconds at) {
        if (auto self = weak.lock(); self && self->panel_)
            self->panel_->toggle("shortcut", at);
    };
}

void AppDelegate::showPanel(const std::string& source) {
    if (panel_)
        panel_->show(source, now(), std::nullopt);
}

bool AppDelegate::inApplications() const {
    return mover_ && mover_->inApplications();
}

std::string AppDelegate::place() const {
    return mover_ ? mover_->place() : std::string(BundlePlace::text(BundlePlace::Place::elsewhere));
}

bool AppDelegate::firstRunDone() const {
    return services_.settings.get<bool>(firstRunDoneKey).value_or(false);
}

// Every entry holds the delegate weakly and looks its controller up when it runs; none holds a
// controller itself.
AppModel::Actions AppDelegate::actions() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Runs `work` with the delegate when it is still there.
    auto with = [weak](auto work) {
        return [weak, work](auto... arguments) {
            if (auto self = weak.lock())
                work(*self, arguments...);
        };
    };
    Application& application = services_.application;
    Workspace& workspace = services_.workspace;
    const std::string identifier = facts_.bundleIdentifier.value_or(std::string(defaultIdentifier));

    AppModel::Actions table;
    table.togglePanel = with([](AppDelegate& self) { self.panel_->toggle("menu", self.now()); });
    table.showPanel = with([](AppDelegate& self) { self.showPanel("menu"); });
    table.reload = with([](AppDelegate& self) { self.web_->reload(); });
    // The delegate is looked up again for the second half: hiding may run code that ends it.
    table.openSettings = [weak] {
        if (auto self = weak.lock())
            self->panel_->hide("settings");
        if (auto self = weak.lock())
            self->windows_->openSettings();
    };
    table.openAbout = [weak] {
        if (auto self = weak.lock())
            self->panel_->hide("about");
        if (auto self = weak.lock())
            self->windows_->openAbout();
    };
    table.quit = [&application] { application.terminate(); };
    table.setShortcut = [weak](Shortcut shortcut) -> std::optional<std::string> {
        auto self = weak.lock();
        if (!self)
            return std::nullopt;
        return self->shortcuts_->set(shortcut);
    };
    table.pauseShortcut = with([](AppDelegate& self, bool paused) { self.shortcuts_->pause(paused); });
    table.allowNotifications = with([](AppDelegate& self) {
        self.services_.queue.post([notifier = self.notifier_] { notifier->requestPermission([] {}); });
    });
    table.openNotificationSettings = [&workspace, &reporter = services_.reporter, identifier] {
        workspace.openNotificationSettings(identifier);
        reporter.step("notification settings opened");
    };
    table.turnNotificationsBackOn = with([](AppDelegate& self) {
        self.services_.settings.set(deviceRemovedKey, false);
        self.device_->setSignedInCookie(std::nullopt);
        self.device_->sessionMayHaveChanged();
    });
    table.sendTestNotification = with([](AppDelegate& self) {
        auto deviceId = self.services_.settings.get<std::string>(deviceIdKey);
        self.services_.queue.post([notifier = self.notifier_, deviceId] { notifier->sendTest(deviceId); });
    });
    table.openPage = with([](AppDelegate& self, std::string path) {
        self.web_->openPath(path);
        self.showPanel("settings");
    });
    table.openInBrowser = with([](AppDelegate& self) {
        if (auto address = self.web_->pageURL())
            self.services_.workspace.open(*address);
        self.panel_->hide("open in browser");
    });
    table.putPanelBack = with([](AppDelegate& self) { self.panel_->putBack(); });
    table.enterFullScreen =
        with([](AppDelegate& self, std::string source) { self.fullScreen_->enter(source); });
    table.leaveFullScreen =
        with([](AppDelegate& self, std::string source) { self.fullScreen_->leave(source, true); });
    table.setOpenAtLogin = with([](AppDelegate& self, bool on) { self.loginItem_->set(on, "settings"); });
    table.setShowInMenuBar = with([](AppDelegate& self, bool show) { self.setShowInMenuBar(show); });
    table.openLoginItems = with([](AppDelegate& self) {
        self.services_.workspace.openLoginItems();
        self.services_.reporter.step("login items opened");
    });
    table.checkForUpdates = with([](AppDelegate& self) { self.updater_->check(AppUpdate::Reason::asked); });
    table.restartToUpdate = with([](AppDelegate& self) {
        if (self.updater_->hasStaged())
            self.updater_->install("restart", true);
        else
            self.updater_->check(AppUpdate::Reason::asked);
    });
    table.downloadUpdate = [&workspace, &reporter = services_.reporter] {
        workspace.open(std::string(AppUpdate::downloadURL().buffer()));
        reporter.step("update download opened");
    };
    table.moveToApplications = with([](AppDelegate& self) {
        if (self.mover_)
            self.mover_->move(self.model_);
        else
            Log::app.notice("move to Applications asked: the app runs from no bundle");
    });
    return table;
}

// --- Main menu ---------------------------------------------------------------------------------------

void AppDelegate::installMainMenu() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    Application& application = services_.application;
    menus_ = MainMenu::menus(model_, {
                                         .quit = [&application] { application.terminate(); },
                                         .reload =
                                             [weak] {
                                                 if (auto self = weak.lock())
                                                     self->web_->reload();
                                             },
                                         .zoom =
                                             [weak](PageZoom::Change change) {
                                                 if (auto self = weak.lock())
                                                     self->zoom(change);
                                             },
                                     });
    services_.application.setAccelerators(accelerators());
}

std::vector<Accelerator> AppDelegate::accelerators() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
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
                keys.push_back({*accelerator,
                                [weak, command = item.command] {
                                    if (auto self = weak.lock(); self && self->web_)
                                        self->web_->editingCommand(command);
                                },
                                item.command});
                break;
            case MenuItem::Kind::window:
                // The panel's one window command: its keys ask for full screen with the source
                // "keyboard", as the panel's own command does.
                keys.push_back({*accelerator,
                                [weak] {
                                    if (auto self = weak.lock()) {
                                        auto enter = self->model_.actions.get().enterFullScreen;
                                        enter("keyboard");
                                    }
                                },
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
    if (!web_)
        return;
    const double zoom = PageZoom::next(change, web_->zoom());
    web_->setZoom(zoom);
    services_.settings.set(PageZoom::storageKey, zoom);
    web_->applyTopInset();
}

// --- Status item -------------------------------------------------------------------------------------

std::string_view AppDelegate::iconName(bool newMail) {
    return newMail ? "MenuBarIconNew" : "MenuBarIcon";
}

std::string_view AppDelegate::iconText(bool newMail) {
    return newMail ? "Pelloro, new mail" : "Pelloro";
}

std::optional<std::string> AppDelegate::iconForSymbol(std::string_view symbol) {
    if (symbol == StatusMenu::offlineSymbol)
        return "network-offline-symbolic";
    return std::nullopt;
}

StatusItemRow AppDelegate::row(StatusMenu::Entry entry) {
    using Modifiers = Shortcut::Modifiers;
    switch (entry.kind) {
    case StatusMenu::Entry::Kind::separator:
        return StatusItemRow::separator();
    case StatusMenu::Entry::Kind::note:
        return StatusItemRow::note(std::move(entry.title),
                                   entry.symbol ? iconForSymbol(*entry.symbol) : std::nullopt);
    case StatusMenu::Entry::Kind::item:
        break;
    }
    std::optional<KeyHint> hint;
    if (!entry.keyEquivalent.empty())
        hint =
            KeyHint{entry.keyEquivalent, entry.modifiers.contains(Modifiers::control),
                    entry.modifiers.contains(Modifiers::option), entry.modifiers.contains(Modifiers::shift),
                    entry.modifiers.contains(Modifiers::command)};
    return StatusItemRow::item(std::move(entry.title), std::move(entry.run), std::move(hint));
}

void AppDelegate::setUpStatusItem() {
    model_.showInMenuBar.set(services_.settings.get<bool>(showInMenuBarKey).value_or(true));
    statusItem_ = services_.makeStatusItem();
    statusItem_->setVisible(model_.showInMenuBar.get());
    statusItem_->setIcon(std::string(iconName(false)), std::string(iconText(false)));
    followNewMail();

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    statusItem_->onActivate = [weak] {
        if (auto self = weak.lock())
            self->statusItemClicked();
    };
    statusItem_->onMenuOpening = [weak] {
        if (auto self = weak.lock())
            self->rebuildStatusMenu();
    };
    rebuildStatusMenu();
    followSituation();
}

// One-shot: the first change ends the observation and the next turn reads the value, sets the icon
// and observes again, so a burst of changes costs one update.
void AppDelegate::followNewMail() {
    const bool newMail = model_.newMail.get();
    statusItem_->setIcon(std::string(iconName(newMail)), std::string(iconText(newMail)));
    newMailFollowing_ = model_.newMail.observe([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        self->newMailFollowing_.reset();
        self->services_.queue.post([weak] {
            if (auto again = weak.lock())
                again->followNewMail();
        });
    });
}

// The desktop may show the menu without asking first, so the rows follow the model as well as being
// rebuilt at each opening.
void AppDelegate::followSituation() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto changed = [weak] {
        auto self = weak.lock();
        if (!self || self->menuRebuildPosted_)
            return;
        self->menuRebuildPosted_ = true;
        self->services_.queue.post([weak] {
            if (auto again = weak.lock()) {
                again->menuRebuildPosted_ = false;
                again->rebuildStatusMenu();
            }
        });
    };
    situationFollowing_.push_back(model_.shortcut.observe(changed));
    situationFollowing_.push_back(model_.notificationPermission.observe(changed));
    situationFollowing_.push_back(model_.online.observe(changed));
    situationFollowing_.push_back(model_.fullScreen.observe(changed));
    situationFollowing_.push_back(model_.update.observe(changed));
    situationFollowing_.push_back(model_.inApplications.observe(changed));
}

void AppDelegate::rebuildStatusMenu() {
    if (!statusItem_)
        return;
    std::vector<StatusItemRow> rows;
    for (auto& entry : StatusMenu::entries(StatusMenu::situation(model_), model_))
        rows.push_back(row(std::move(entry)));
    statusItem_->setMenu(std::move(rows));
}

// The tray host shows the menu itself on a right click; a plain click is all that arrives here.
void AppDelegate::statusItemClicked() {
    if (panel_)
        panel_->toggle("menu bar", now());
}

void AppDelegate::setShowInMenuBar(bool show) {
    services_.settings.set(showInMenuBarKey, show);
    model_.showInMenuBar.set(show);
    if (statusItem_)
        statusItem_->setVisible(show);
    services_.reporter.step(show ? "menu bar icon shown" : "menu bar icon hidden");
}

} // namespace pelloro
