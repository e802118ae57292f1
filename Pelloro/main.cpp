// Process entry: the offline update check when the command line asks for it, else the app itself,
// wired to this desktop's implementations of the platform.
#include "Pelloro/Install/BundlePlace.h"
#include "Pelloro/Install/DesktopEntry.h"
#include "Pelloro/Install/DesktopInstall.h"
#include "Pelloro/Install/InstallCommand.h"
#include "Pelloro/Install/Relaunch.h"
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
#include "Pelloro/Update/UpdaterController.h"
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

} // namespace

int main(int argc, char** argv) {
    using namespace pelloro;
    // What is changed from now on is this run's own and never a leftover.
    const auto started = std::chrono::system_clock::now();
    std::vector<std::string> arguments(argv, argv + argc);

    // The offline check of an update takes the whole process, before anything touches the display.
    const LibarchiveUnpacker unpacker;
    const auto signature = std::make_shared<const CmsBundleSignature>();
    if (auto status = VerifyCommand::run(arguments,
                                         {.build = VerifyCommand::runningBuild(),
                                          .os = VerifyCommand::runningSystem(),
                                          .unpacker = unpacker,
                                          .signature = *signature},
                                         std::cout))
        return *status;

    ScopedLogSink logging(std::make_shared<GLibLogSink>());
    // Before anything starts GTK: on a Wayland session the windows go through XWayland when it is there.
    const auto desktopSession = DesktopSession::Environment::ofThisProcess();
    const auto sessionKind = DesktopSession::kindOf(desktopSession);
    SessionFacilities::chooseWindowBackend(desktopSession);
    auto queue = std::make_shared<GLibMainQueue>();
    FileSettingsStore settings(FileSettingsStore::defaultFile());
    const Config config(Config::Sources::ofThisProcess(settings));

    // The running program by its real path: the desktop entries start it by that.
    std::error_code noExecutable;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
    const auto autostartFile = DesktopEntry::autostartPath(AutostartLoginItem::configHome());
    const auto dataHome = WebKitDataStore::userDataHome();
    // The icon comes from the copy's own resources.
    const auto copyResources = [&config]() -> std::optional<std::filesystem::path> {
        if (const auto& bundle = config.bundle())
            return DesktopInstall::resources(*bundle);
        return resourceFolder();
    };
    if (!noExecutable) {
        if (auto status = InstallCommand::run(arguments,
                                              {.executable = executable,
                                               .resources = copyResources(),
                                               .dataHome = dataHome,
                                               .autostartFile = autostartFile},
                                              std::cout))
            return *status;
    }

    // Before the first thread starts (the network monitor's), while the environment may still change:
    // WebKit's settings read from it, and GTK starting with it changed for GTK alone. Without a
    // display the app's run ends at once, as it says.
    WebKitDataStore::quietEngine();
    LinuxApplication::openDisplay();
    auto http = std::make_shared<SoupHttpClient>();
    auto network = std::make_shared<GioNetworkMonitor>();
    // The web view's website data: its cookies are the user's session, which the service requests and
    // the reports carry. Making WebKit's context loads the GL stack, which takes longer than the whole
    // rest of the start on a software renderer: it is made on first use, after the tray is up.
    std::optional<WebKitDataStore> websiteDataStore;
    const auto websiteData = [&websiteDataStore]() -> WebKitDataStore& {
        if (!websiteDataStore)
            websiteDataStore.emplace(WebKitDataStore::defaultFolders());
        return *websiteDataStore;
    };
    LazyCookieStore cookies([&websiteData]() -> CookieStore& { return websiteData().cookies(); });
    const WebSession session(cookies, config);
    Reporter reporter;
    reporter.start({
        .queue = queue,
        .http = http,
        .network = network,
        .authorize =
            [&session](HttpRequest request, std::function<void(HttpRequest)> next) {
                session.authorize(std::move(request), std::move(next));
            },
        .base = config.base(),
        .app = {config.version(), config.build(), config.os()},
        .install = config.install(),
        .file = Reporter::queueFile().value_or(std::filesystem::path()),
        .userAgent = WebSession::userAgent(config),
    });

    API api(*http, session, config, *queue);
    SoupWebSocketClient sockets;
    const CairoPictureDrawing drawing;
    std::unique_ptr<NotificationServer> notificationServer;
    std::unique_ptr<Appearance> replyAppearance;
    std::unique_ptr<ScreenWindows> replyWindows;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const auto pictures = Avatar::privateFolder(runtimeDir ? runtimeDir : "");
    if (!pictures)
        Log::app.notice("no private runtime folder: notifications go without sender pictures");

    const char* home = std::getenv("HOME");
    DesktopWorkspace workspace;
    X11KeyboardLayout layout;
    AutostartLoginItem loginItems(
        autostartFile, noExecutable ? std::nullopt : DesktopEntry::autostartEntry(executable.string()));
    LinuxApplication application(std::string(product::bundleIdentifier));
    GioUriLauncher launcher;
    GioDownloadedFiles downloadedFiles;
    const auto folders = BundlePlace::Folders::forHome(home ? home : "");
    LogindWakeMonitor wake;
    SubprocessRunner processes;
    const auto idle = SessionFacilities::idleTime(sessionKind);
    Updater::Settings updaterSettings{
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
        .home = home ? std::filesystem::path(home) : std::filesystem::path(),
    };
    // Made at launch, on the desktop's look; declared before the delegate, which holds their windows.
    std::unique_ptr<GtkScreenWindows> screenWindows;
    GtkKeyCatcher keys;
    // What the panel and full screen need of the desktop, made at their step of the launch (GTK is up
    // by then) and kept until the controllers that use it are gone.
    struct PanelDesktop {
        GtkAppearance appearance{resourceFolder().value_or(std::filesystem::path())};
        GdkScreens screens;
        X11Spaces spaces;
    };
    std::unique_ptr<PanelDesktop> panelDesktop;
    AppDelegate delegate(
        {
            .application = application,
            .queue = *queue,
            .settings = settings,
            .workspace = workspace,
            .layout = layout,
            .loginItems = loginItems,
            .reporter = reporter,
            .processes = processes,
            .trash = std::make_shared<GioTrash>(),
            .signature = signature,
            .installOnDesktop =
                [&] {
                    if (!noExecutable)
                        DesktopInstall::keepCurrent(dataHome, executable, copyResources());
                },
            .installCopy =
                [&dataHome](const std::filesystem::path& bundle) {
                    DesktopInstall::keepCurrent(dataHome, DesktopInstall::executable(bundle),
                                                DesktopInstall::resources(bundle));
                },
        },
        {
            .arguments = arguments,
            .bundle = config.bundle(),
            .bundleIdentifier = config.identifier(),
            .folders = folders,
            .serviceBase = config.base(),
            .leftovers = leftoverPlaces(config, home ? home : "", settings.file(), autostartFile, started),
        },
        [&] {
            ControllerMakers makers;
            makers.appearance = [] {
                return std::make_unique<GtkAppearance>(resourceFolder().value_or(std::filesystem::path()));
            };
            makers.inputMonitor = [] { return std::make_unique<GtkInputMonitor>(); };
            makers.statusItem = [] { return StatusNotifierItem::onSessionBus(resourceFolder()); };
            makers.hotKey = [sessionKind] {
                return SessionFacilities::hotKey(sessionKind, std::string(product::bundleIdentifier),
                                                 "Show or hide the Pelloro inbox");
            };
            makers.googleSignIn = [&] {
                return std::make_shared<GoogleSignInController>(
                    GoogleSignInController::Services{
                        .launcher = launcher, .queue = *queue, .reporter = reporter},
                    config.base());
            };
            makers.web = [&](AppModel& model) {
                const auto& under = PanelStyle::pageBackground;
                return std::make_shared<WebViewController>(
                    model,
                    std::make_unique<WebKitPageView>(
                        websiteData(), WebKitPageView::Options{.userAgentSuffix = config.userAgentSuffix(),
                                                               .red = under.red,
                                                               .green = under.green,
                                                               .blue = under.blue}),
                    WebViewController::Services{.queue = *queue,
                                                .http = *http,
                                                .network = *network,
                                                .wake = wake,
                                                .reporter = reporter,
                                                .launcher = launcher,
                                                .files = downloadedFiles},
                    WebViewController::Settings{
                        .base = config.base(),
                        .serviceHost = config.baseHost(),
                        .zoom = PageZoom::fromStored(settings.value(PageZoom::storageKey).value_or(nullptr)),
                        .pageStyle = pageResource("PageStyle.css"),
                        .pageNews = pageResource("PageNews.js"),
                        .pageState = pageResource("PageState.js")});
            };
            makers.bridge = [&](AppModel& model, WebView& view) {
                return std::make_shared<PageBridgeController>(
                    model, view, PageBridgeController::Services{.queue = *queue, .reporter = reporter},
                    PageBridgeController::Settings{.base = config.base(), .version = config.version()});
            };
            makers.windows = [&](AppModel& model, Appearance& appearance, KeyboardNavigation& navigation) {
                screenWindows = std::make_unique<GtkScreenWindows>(appearance);
                const auto bundle = config.bundle();
                return std::make_shared<WindowHost>(
                    WindowHost::Services{.model = model,
                                         .windows = *screenWindows,
                                         .settings = settings,
                                         .reporter = reporter,
                                         .queue = *queue,
                                         .navigation = navigation,
                                         .keys = keys,
                                         .layout = layout,
                                         .workspace = workspace},
                    WindowHost::Facts{
                        .version = config.version() + " (" + config.build() + ")",
                        .place = std::string(BundlePlace::text(bundle ? BundlePlace::place(*bundle, folders)
                                                                      : BundlePlace::Place::elsewhere)),
                        .site = config.base(),
                        .siteName = config.baseHost(),
                        .copyright = AboutScreen::copyrightFrom(config.notice()),
                        .toggleCommand = noExecutable ? std::string() : toggleCommand(executable)});
            };
            makers.panel = [&](AppModel& model, WebController& web) {
                panelDesktop = std::make_unique<PanelDesktop>();
                auto panel = std::make_shared<InboxPanel>(
                    model, web,
                    InboxPanel::Services{
                        .queue = *queue,
                        .settings = settings,
                        .reporter = reporter,
                        .workspace = workspace,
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
                        .serviceBase = config.base(),
                    });
                auto fullScreen = std::make_shared<InboxFullScreen>(
                    model, web, *panel,
                    InboxFullScreen::Services{
                        .queue = *queue,
                        .reporter = reporter,
                        .spaces = panelDesktop->spaces,
                        .makeWindow =
                            [] { return std::make_unique<GtkFullScreenWindow>(PanelStyle::pageBackground); },
                    });
                return PanelAndFullScreen{panel, fullScreen};
            };
            makers.updater = [&](AppModel& model, SelfUpdater::PageBusy pageBusy) {
                return std::make_shared<UpdaterController>(Updater::create(
                    updaterSettings, {.queue = *queue,
                                      .http = *http,
                                      .wake = wake,
                                      .settings = settings,
                                      .idle = *idle,
                                      .model = model,
                                      .reporter = reporter,
                                      .unpacker = unpacker,
                                      .signature = *signature,
                                      .relaunch =
                                          [&](const std::filesystem::path& app,
                                              const std::vector<std::string>& appArguments, bool) {
                                              Relaunch::start(processes, reporter, app, appArguments,
                                                              static_cast<long>(::getpid()));
                                          },
                                      .pageBusy = std::move(pageBusy),
                                      .terminate = [&application] { application.terminate(); }}));
            };
            makers.notifier = [&](AppModel& model) -> std::shared_ptr<Notifier> {
                // The toolkit is up by now: the reply window may follow the desktop's look.
                notificationServer = DBusNotificationServer::onSessionBus();
                replyAppearance =
                    std::make_unique<GtkAppearance>(resourceFolder().value_or(std::filesystem::path()));
                replyWindows = std::make_unique<GtkScreenWindows>(*replyAppearance);
                return std::make_shared<DesktopNotifier>(DesktopNotifier::Services{
                    .model = model,
                    .queue = *queue,
                    .settings = settings,
                    .reporter = reporter,
                    .api = api,
                    .server = *notificationServer,
                    .http = *http,
                    .drawing = drawing,
                    .windows = *replyWindows,
                    .base = config.base(),
                    .pictures = pictures,
                });
            };
            makers.device = [&](AppModel& model, Notifier& notifier) -> std::shared_ptr<MacDevice> {
                return std::make_shared<DeviceRegistration>(DeviceRegistration::Services{
                    .model = model,
                    .notifier = notifier,
                    .queue = *queue,
                    .cookies = cookies,
                    .api = api,
                    .settings = settings,
                    .reporter = reporter,
                    .network = *network,
                    .wake = wake,
                    .makeConnection =
                        [&](std::string deviceId) {
                            return std::make_unique<LiveConnection>(
                                LiveConnection::Services{*queue, api, sockets, settings, reporter},
                                std::move(deviceId));
                        },
                    .base = config.base(),
                    .host = config.baseHost(),
                    .install = config.install(),
                });
            };
            return makers;
        }());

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
