// Process entry: the offline update check or an install command when the command line asks for one,
// else the app itself, wired to this desktop's implementations of the platform in named stages:
//
//   Archives     the unpacker and signature check, and the offline check of an update
//   Process      what this run is, before the display opens: log, session, queue, settings, config
//   Platform     this desktop's implementations of the platform, once the display is open
//   Services     the user's web session, the reports and the service's API
//   Controllers  the app delegate, with the makers of the controllers it makes at launch
//   run          the desktop's main loop, handing its moments to the delegate
//
// Each stage is built on those before it and ends before them.
#include "Pelloro/Install/BundlePlace.h"
#include "Pelloro/Install/DesktopEntry.h"
#include "Pelloro/Install/DesktopInstall.h"
#include "Pelloro/Install/InstallCommand.h"
#include "Pelloro/Install/Relaunch.h"
#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Notifications/DesktopNotifier.h"
#include "Pelloro/Notifications/DeviceRegistration.h"
#include "Pelloro/Panel/InboxFullScreen.h"
#include "Pelloro/Panel/InboxPanel.h"
#include "Pelloro/Services/Config.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Services/WebSession.h"
#include "Pelloro/Shell/AppDelegate.h"
#include "Pelloro/Shell/PageZoom.h"
#include "Pelloro/Theme/PanelStyle.h"
#include "Pelloro/Update/Leftovers.h"
#include "Pelloro/Update/Updater.h"
#include "Pelloro/Update/VerifyCommand.h"
#include "Pelloro/Web/GoogleSignInController.h"
#include "Pelloro/Web/PageBridgeController.h"
#include "Pelloro/Web/WebViewController.h"
#include "Pelloro/Windows/AboutScreen.h"
#include "Pelloro/Windows/ToggleCommand.h"
#include "Pelloro/Windows/WindowHost.h"
#include "PelloroCore/DesktopSession.h"
#include "PelloroCore/ProductConfig.h"
#include "Platform/AtomicFile.h"
#include "Platform/LazyCookieStore.h"
#include "Platform/Linux/AutostartLoginItem.h"
#include "Platform/Linux/CairoPictureDrawing.h"
#include "Platform/Linux/CmsBundleSignature.h"
#include "Platform/Linux/DBusNotificationServer.h"
#include "Platform/Linux/DesktopWorkspace.h"
#include "Platform/Linux/FileSettingsStore.h"
#include "Platform/Linux/GLibLogSink.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/GdkScreens.h"
#include "Platform/Linux/GioDownloadedFiles.h"
#include "Platform/Linux/GioNetworkMonitor.h"
#include "Platform/Linux/GioTrash.h"
#include "Platform/Linux/GioUriLauncher.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkFullScreenWindow.h"
#include "Platform/Linux/GtkInputMonitor.h"
#include "Platform/Linux/GtkKeyCatcher.h"
#include "Platform/Linux/GtkPanelContent.h"
#include "Platform/Linux/GtkPanelWindow.h"
#include "Platform/Linux/GtkScreenWindow.h"
#include "Platform/Linux/LibarchiveUnpacker.h"
#include "Platform/Linux/LinuxApplication.h"
#include "Platform/Linux/LogindWakeMonitor.h"
#include "Platform/Linux/SessionFacilities.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Platform/Linux/SoupWebSocketClient.h"
#include "Platform/Linux/StatusNotifierItem.h"
#include "Platform/Linux/SubprocessRunner.h"
#include "Platform/Linux/WebKitDataStore.h"
#include "Platform/Linux/WebKitPageView.h"
#include "Platform/Linux/X11KeyboardLayout.h"
#include "Platform/Linux/X11Spaces.h"
#include "Platform/Log.h"
#include "Platform/ResourceFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using namespace pelloro;

// A page resource shipped beside the executable; none when it is missing or unreadable.
std::optional<std::string> pageResource(const char* name) {
    const auto folder = pelloro::resourceFolder();
    if (!folder)
        return std::nullopt;
    try {
        return pelloro::AtomicFile::read(*folder / name, 1024 * 1024);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Where a crash can leave copies and temporaries of this app: beside the running copy and in both
// Applications folders, the update downloads, and the files written in one step.
pelloro::Leftovers::Places leftoverPlaces(const pelloro::Config& config, const std::filesystem::path& home,
                                          const std::filesystem::path& settingsFile,
                                          const std::filesystem::path& autostartFile,
                                          std::chrono::system_clock::time_point started) {
    const auto folders = pelloro::BundlePlace::Folders::forHome(home);
    pelloro::Leftovers::Places places{
        .applicationsFolders = {folders.systemApplications},
        .temporaryFolder = {},
        .files = {settingsFile, autostartFile},
        .identifier = config.identifier().value_or(std::string()),
        .before = started,
    };
    if (!home.empty())
        places.applicationsFolders.push_back(folders.userApplications);
    if (const auto& bundle = config.bundle())
        places.applicationsFolders.push_back(bundle->parent_path());
    if (const auto queue = pelloro::Reporter::queueFile())
        places.files.push_back(*queue);
    std::error_code noTemporary;
    places.temporaryFolder = std::filesystem::temp_directory_path(noTemporary);
    return places;
}

namespace stage {

// The unpacker and the signature check serve the offline check as well as the app's updates and moves.
struct Archives {
    // The offline check of an update takes the whole process, before anything touches the display.
    std::optional<int> verify(const std::vector<std::string>& arguments) const {
        return VerifyCommand::run(arguments,
                                  {.build = VerifyCommand::runningBuild(),
                                   .os = VerifyCommand::runningSystem(),
                                   .unpacker = unpacker,
                                   .signature = *signature},
                                  std::cout);
    }

    const LibarchiveUnpacker unpacker;
    const std::shared_ptr<const CmsBundleSignature> signature = std::make_shared<const CmsBundleSignature>();
};

// Before anything starts GTK: on a Wayland session the windows go through XWayland when it is there.
DesktopSession::Kind chooseWindowBackendFor(const DesktopSession::Environment& session) {
    const auto kind = DesktopSession::kindOf(session);
    SessionFacilities::chooseWindowBackend(session);
    return kind;
}

// The user's home folder; empty when the environment names none.
std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

// What this run is, before the display opens: its log, its desktop session, its main queue, its
// settings and configuration, and where this program, its desktop entries and its user's folders are.
struct Process {
    // The icon comes from the copy's own resources.
    std::optional<std::filesystem::path> copyResources() const {
        if (const auto& bundle = config.bundle())
            return DesktopInstall::resources(*bundle);
        return resourceFolder();
    }

    std::optional<int> install(const std::vector<std::string>& arguments) const {
        if (noExecutable)
            return std::nullopt;
        return InstallCommand::run(arguments,
                                   {.executable = executable,
                                    .resources = copyResources(),
                                    .dataHome = dataHome,
                                    .autostartFile = autostartFile},
                                   std::cout);
    }

    ScopedLogSink logging{std::make_shared<GLibLogSink>()};
    const DesktopSession::Environment desktopSession = DesktopSession::Environment::ofThisProcess();
    const DesktopSession::Kind sessionKind = chooseWindowBackendFor(desktopSession);
    GLibMainQueue queue;
    FileSettingsStore settings{FileSettingsStore::defaultFile()};
    const Config config{Config::Sources::ofThisProcess(settings)};

    // The running program by its real path: the desktop entries start it by that.
    std::error_code noExecutable;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
    const std::filesystem::path autostartFile = DesktopEntry::autostartPath(AutostartLoginItem::configHome());
    const std::filesystem::path dataHome = WebKitDataStore::userDataHome();
    const std::filesystem::path home = homeFolder();
    const BundlePlace::Folders folders = BundlePlace::Folders::forHome(home);
};

// This desktop's implementations of the platform, from the display on.
struct Platform {
    explicit Platform(const Process& process)
        : loginItems(process.autostartFile, process.noExecutable
                                                ? std::nullopt
                                                : DesktopEntry::autostartEntry(process.executable.string())),
          idle(SessionFacilities::idleTime(process.sessionKind)) {}

    // Before the first thread starts (the network monitor's), while the environment may still change:
    // WebKit's settings read from it, and GTK starting with it changed for GTK alone. Without a
    // display the app's run ends at once, as it says.
    struct DisplayOpened {
        DisplayOpened() {
            WebKitDataStore::quietEngine();
            LinuxApplication::openDisplay();
        }
    } display;
    SoupHttpClient http;
    GioNetworkMonitor network;
    DesktopWorkspace workspace;
    X11KeyboardLayout layout;
    AutostartLoginItem loginItems;
    LinuxApplication application{std::string(product::bundleIdentifier)};
    GioUriLauncher launcher;
    GioDownloadedFiles downloadedFiles;
    LogindWakeMonitor wake;
    SubprocessRunner processes;
    const std::unique_ptr<IdleTime> idle;
    GtkKeyCatcher keys;
};

// Where the notifications keep their senders' pictures; none without a private runtime folder.
std::optional<std::filesystem::path> picturesFolder() {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    auto pictures = Avatar::privateFolder(runtimeDir ? runtimeDir : "");
    if (!pictures)
        Log::app.notice("no private runtime folder: notifications go without sender pictures");
    return pictures;
}

// The user's session with the service and what talks to the service on the platform: the reports, the
// API, the live connection's sockets, the notifications' pictures.
struct Services {
    Services(Process& process, Platform& platform)
        : session(cookies, process.config), api(platform.http, session, process.config, process.queue) {
        reporter.start({
            .queue = process.queue,
            .http = platform.http,
            .network = platform.network,
            .authorize =
                [this](HttpRequest request, std::function<void(HttpRequest)> next) {
                    session.authorize(std::move(request), std::move(next));
                },
            .base = process.config.base(),
            .app = {process.config.version(), process.config.build(), process.config.os()},
            .install = process.config.install(),
            .file = Reporter::queueFile().value_or(std::filesystem::path()),
            .userAgent = WebSession::userAgent(process.config),
        });
    }

    // The web view's website data: its cookies are the user's session, which the service requests and
    // the reports carry. Making WebKit's context loads the GL stack, which takes longer than the whole
    // rest of the start on a software renderer: it is made on first use, after the tray is up.
    WebKitDataStore& websiteData() {
        if (!websiteDataStore)
            websiteDataStore.emplace(WebKitDataStore::defaultFolders());
        return *websiteDataStore;
    }

    std::optional<WebKitDataStore> websiteDataStore;
    LazyCookieStore cookies{[this]() -> CookieStore& { return websiteData().cookies(); }};
    const WebSession session;
    Reporter reporter;
    API api;
    SoupWebSocketClient sockets;
    const CairoPictureDrawing drawing;
    const std::optional<std::filesystem::path> pictures = picturesFolder();
};

// What the self-update is told of this copy and where it looks for new ones.
Updater::Settings updaterSettingsOf(const Process& process) {
    const auto& config = process.config;
    return {
        .version = config.version(),
        .build = config.build(),
        .os = config.os(),
        .userAgent = {},
        .bundle = config.bundle().value_or(std::filesystem::path()),
        .bundleIdentifier = config.identifier(),
        .site = {.scheme = config.downloadHost().scheme,
                 .host = config.downloadHost().host,
                 .port = config.downloadHost().port,
                 .allowHttp = config.downloadHost().scheme == "http"},
        .serviceDomain = config.baseHost(),
        .home = process.home,
    };
}

// The app delegate and the makers of the controllers it makes at launch, with what those controllers
// borrow of the desktop once the toolkit is up.
struct Controllers {
    Controllers(const std::vector<std::string>& arguments, std::chrono::system_clock::time_point started,
                const Archives& archives, Process& process, Platform& platform, Services& services)
        : archives_(archives), process_(process), platform_(platform), services_(services),
          updaterSettings(updaterSettingsOf(process)),
          delegate({
                       .application = platform.application,
                       .queue = process.queue,
                       .settings = process.settings,
                       .workspace = platform.workspace,
                       .layout = platform.layout,
                       .loginItems = platform.loginItems,
                       .reporter = services.reporter,
                       .processes = platform.processes,
                       .trash = std::make_shared<GioTrash>(),
                       .signature = archives.signature,
                       .installOnDesktop =
                           [this] {
                               if (!process_.noExecutable)
                                   DesktopInstall::keepCurrent(process_.dataHome, process_.executable,
                                                               process_.copyResources());
                           },
                       .installCopy =
                           [&dataHome = process.dataHome](const std::filesystem::path& bundle) {
                               DesktopInstall::keepCurrent(dataHome, DesktopInstall::executable(bundle),
                                                           DesktopInstall::resources(bundle));
                           },
                   },
                   {
                       .arguments = arguments,
                       .bundle = process.config.bundle(),
                       .bundleIdentifier = process.config.identifier(),
                       .folders = process.folders,
                       .serviceBase = process.config.base(),
                       .leftovers = leftoverPlaces(process.config, process.home, process.settings.file(),
                                                   process.autostartFile, started),
                   },
                   desktopMakers()) {}

    ControllerMakers desktopMakers() {
        ControllerMakers makers;
        makers.appearance = [] {
            return std::make_unique<GtkAppearance>(resourceFolder().value_or(std::filesystem::path()));
        };
        makers.inputMonitor = [] { return std::make_unique<GtkInputMonitor>(); };
        makers.statusItem = [] { return StatusNotifierItem::onSessionBus(resourceFolder()); };
        makers.hotKey = [this] {
            return SessionFacilities::hotKey(process_.sessionKind, std::string(product::bundleIdentifier),
                                             "Show or hide the Pelloro inbox");
        };
        makers.googleSignIn = [this] {
            return std::make_unique<GoogleSignInController>(
                GoogleSignInController::Services{
                    .launcher = platform_.launcher, .queue = process_.queue, .reporter = services_.reporter},
                process_.config.base());
        };
        makers.web = [this](AppModel& model) {
            const auto& under = PanelStyle::pageBackground;
            return std::make_unique<WebViewController>(
                model,
                std::make_unique<WebKitPageView>(
                    services_.websiteData(),
                    WebKitPageView::Options{.userAgentSuffix = process_.config.userAgentSuffix(),
                                            .red = under.red,
                                            .green = under.green,
                                            .blue = under.blue}),
                WebViewController::Services{.queue = process_.queue,
                                            .http = platform_.http,
                                            .network = platform_.network,
                                            .wake = platform_.wake,
                                            .reporter = services_.reporter,
                                            .launcher = platform_.launcher,
                                            .files = platform_.downloadedFiles},
                WebViewController::Settings{
                    .base = process_.config.base(),
                    .serviceHost = process_.config.baseHost(),
                    .zoom = PageZoom::fromStored(
                        SettingsKeys::pageZoom.read(process_.settings).value_or(nullptr)),
                    .pageStyle = pageResource("PageStyle.css"),
                    .pageNews = pageResource("PageNews.js"),
                    .pageState = pageResource("PageState.js")});
        };
        makers.bridge = [this](AppModel& model, WebView& view) {
            return std::make_unique<PageBridgeController>(
                model, view,
                PageBridgeController::Services{.queue = process_.queue, .reporter = services_.reporter},
                PageBridgeController::Settings{.base = process_.config.base(),
                                               .version = process_.config.version()});
        };
        makers.windows = [this](AppModel& model, Appearance& appearance, KeyboardNavigation& navigation) {
            screenWindows = std::make_unique<GtkScreenWindows>(appearance);
            const auto bundle = process_.config.bundle();
            return std::make_unique<WindowHost>(
                WindowHost::Services{.model = model,
                                     .windows = *screenWindows,
                                     .settings = process_.settings,
                                     .reporter = services_.reporter,
                                     .queue = process_.queue,
                                     .navigation = navigation,
                                     .keys = platform_.keys,
                                     .layout = platform_.layout,
                                     .workspace = platform_.workspace},
                WindowHost::Facts{
                    .version = process_.config.version() + " (" + process_.config.build() + ")",
                    .place =
                        std::string(BundlePlace::text(bundle ? BundlePlace::place(*bundle, process_.folders)
                                                             : BundlePlace::Place::elsewhere)),
                    .site = process_.config.base(),
                    .siteName = process_.config.baseHost(),
                    .copyright = AboutScreen::copyrightFrom(process_.config.notice()),
                    .toggleCommand =
                        process_.noExecutable ? std::string() : toggleCommand(process_.executable)});
        };
        makers.panel = [this](AppModel& model, WebController& web) {
            panelDesktop = std::make_unique<PanelDesktop>();
            auto panel = std::make_unique<InboxPanel>(
                model, web,
                InboxPanel::Services{
                    .queue = process_.queue,
                    .settings = process_.settings,
                    .reporter = services_.reporter,
                    .workspace = platform_.workspace,
                    .screens = panelDesktop->screens,
                    .spaces = panelDesktop->spaces,
                    .makeWindow =
                        [](Rect frame) {
                            return std::make_unique<GtkPanelWindow>(frame, PanelStyle::pageBackground);
                        },
                    .makeContent =
                        [&appearance = panelDesktop->appearance](NativeView& view) {
                            return std::make_unique<GtkPanelContent>(appearance, view);
                        },
                    .serviceBase = process_.config.base(),
                });
            auto fullScreen = std::make_unique<InboxFullScreen>(
                model, web, *panel,
                InboxFullScreen::Services{
                    .queue = process_.queue,
                    .reporter = services_.reporter,
                    .spaces = panelDesktop->spaces,
                    .makeWindow =
                        [] { return std::make_unique<GtkFullScreenWindow>(PanelStyle::pageBackground); },
                });
            return PanelAndFullScreen{std::move(panel), std::move(fullScreen)};
        };
        makers.updater = [this](AppModel& model, SelfUpdater::PageBusy pageBusy) {
            return std::make_unique<Updater>(
                updaterSettings,
                Updater::Services{.queue = process_.queue,
                                  .http = platform_.http,
                                  .wake = platform_.wake,
                                  .settings = process_.settings,
                                  .idle = *platform_.idle,
                                  .model = model,
                                  .reporter = services_.reporter,
                                  .unpacker = archives_.unpacker,
                                  .signature = *archives_.signature,
                                  .relaunch =
                                      [this](const std::filesystem::path& app,
                                             const std::vector<std::string>& appArguments, bool) {
                                          Relaunch::start(platform_.processes, services_.reporter, app,
                                                          appArguments, static_cast<long>(::getpid()));
                                      },
                                  .pageBusy = std::move(pageBusy),
                                  .terminate = [this] { platform_.application.terminate(); }});
        };
        makers.notifier = [this](AppModel& model) -> std::unique_ptr<Notifier> {
            // The toolkit is up by now: the reply window may follow the desktop's look.
            notificationServer = DBusNotificationServer::onSessionBus();
            replyAppearance =
                std::make_unique<GtkAppearance>(resourceFolder().value_or(std::filesystem::path()));
            replyWindows = std::make_unique<GtkScreenWindows>(*replyAppearance);
            return std::make_unique<DesktopNotifier>(DesktopNotifier::Services{
                .model = model,
                .queue = process_.queue,
                .settings = process_.settings,
                .reporter = services_.reporter,
                .api = services_.api,
                .server = *notificationServer,
                .http = platform_.http,
                .drawing = services_.drawing,
                .windows = *replyWindows,
                .base = process_.config.base(),
                .pictures = services_.pictures,
            });
        };
        makers.device = [this](AppModel& model, Notifier& notifier) -> std::unique_ptr<MacDevice> {
            return std::make_unique<DeviceRegistration>(DeviceRegistration::Services{
                .model = model,
                .notifier = notifier,
                .queue = process_.queue,
                .cookies = services_.cookies,
                .api = services_.api,
                .settings = process_.settings,
                .reporter = services_.reporter,
                .network = platform_.network,
                .wake = platform_.wake,
                .makeConnection =
                    [this](std::string deviceId) {
                        return std::make_unique<LiveConnection>(
                            LiveConnection::Services{process_.queue, services_.api, services_.sockets,
                                                     process_.settings, services_.reporter},
                            std::move(deviceId));
                    },
                .base = process_.config.base(),
                .host = process_.config.baseHost(),
                .install = process_.config.install(),
            });
        };
        return makers;
    }

    const Archives& archives_;
    Process& process_;
    Platform& platform_;
    Services& services_;
    const Updater::Settings updaterSettings;
    // Made at launch, on the desktop's look; declared before the delegate, which holds their windows.
    std::unique_ptr<GtkScreenWindows> screenWindows;
    // What the panel and full screen need of the desktop, made at their step of the launch (GTK is up
    // by then) and kept until the controllers that use it are gone.
    struct PanelDesktop {
        GtkAppearance appearance{resourceFolder().value_or(std::filesystem::path())};
        GdkScreens screens;
        X11Spaces spaces;
    };
    std::unique_ptr<PanelDesktop> panelDesktop;
    // The notifications' server and their reply window, made with the notifier.
    std::unique_ptr<NotificationServer> notificationServer;
    std::unique_ptr<Appearance> replyAppearance;
    std::unique_ptr<ScreenWindows> replyWindows;
    AppDelegate delegate;
};

// Hands the desktop's moments to the delegate and runs the main loop until the app ends.
int run(const std::vector<std::string>& arguments, LinuxApplication& application, AppDelegate& delegate,
        Reporter& reporter) {
    application.onLaunched = [&delegate] { delegate.launched(); };
    application.onReopen = [&delegate] { delegate.reopen(); };
    application.onSecondStart = [&delegate](std::vector<std::string> flags) { delegate.secondStart(flags); };
    application.onOpenAddress = [&delegate](std::string address) { delegate.openAddress(address); };
    application.onBecomeActive = [&delegate] { delegate.becameActive(); };
    application.onWillTerminate = [&delegate] { delegate.willTerminate(); };
    const int status = application.run(arguments.empty() ? std::string("pelloro") : arguments.front(),
                                       LinuxApplication::addressesIn(arguments));
    // A batch still being posted stays in the file for the next run.
    reporter.stop();
    return status;
}

} // namespace stage
} // namespace

int main(int argc, char** argv) {
    // What is changed from now on is this run's own and never a leftover.
    const auto started = std::chrono::system_clock::now();
    const std::vector<std::string> arguments(argv, argv + argc);

    const stage::Archives archives;
    if (auto status = archives.verify(arguments))
        return *status;
    stage::Process process;
    if (auto status = process.install(arguments))
        return *status;
    stage::Platform platform(process);
    stage::Services services(process, platform);
    stage::Controllers controllers(arguments, started, archives, process, platform, services);
    return stage::run(arguments, platform.application, controllers.delegate, services.reporter);
}
