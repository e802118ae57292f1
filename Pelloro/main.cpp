// Process entry: the offline update check when the command line asks for it, else the app itself,
// wired to this desktop's implementations of the platform.
#include "Pelloro/Install/DesktopEntry.h"
#include "Pelloro/Install/Relaunch.h"
#include "Pelloro/Notifications/DesktopNotifier.h"
#include "Pelloro/Notifications/DeviceRegistration.h"
#include "Pelloro/Panel/InboxFullScreen.h"
#include "Pelloro/Panel/InboxPanel.h"
#include "Pelloro/Services/Config.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/AppDelegate.h"
#include "Pelloro/Theme/PanelStyle.h"
#include "Pelloro/Update/Leftovers.h"
#include "Pelloro/Update/UpdaterController.h"
#include "Pelloro/Update/VerifyCommand.h"
#include "PelloroCore/ProductConfig.h"
#include "Platform/Linux/AutostartLoginItem.h"
#include "Platform/Linux/CairoPictureDrawing.h"
#include "Platform/Linux/CmsBundleSignature.h"
#include "Platform/Linux/DBusNotificationServer.h"
#include "Platform/Linux/DesktopWorkspace.h"
#include "Platform/Linux/FileSettingsStore.h"
#include "Platform/Linux/GLibLogSink.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/GdkScreens.h"
#include "Platform/Linux/GioNetworkMonitor.h"
#include "Platform/Linux/GioTrash.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkFullScreenWindow.h"
#include "Platform/Linux/GtkInputMonitor.h"
#include "Platform/Linux/GtkPanelContent.h"
#include "Platform/Linux/GtkPanelWindow.h"
#include "Platform/Linux/GtkScreenWindow.h"
#include "Platform/Linux/LibarchiveUnpacker.h"
#include "Platform/Linux/LinuxApplication.h"
#include "Platform/Linux/LogindWakeMonitor.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Platform/Linux/SoupWebSocketClient.h"
#include "Platform/Linux/StatusNotifierItem.h"
#include "Platform/Linux/SubprocessRunner.h"
#include "Platform/Linux/X11HotKey.h"
#include "Platform/Linux/X11KeyboardLayout.h"
#include "Platform/Linux/X11Spaces.h"
#include "Platform/Linux/XssIdleTime.h"
#include "Platform/Log.h"
#include "Platform/ResourceFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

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

// The web view's cookie store until the web wiring hands over the real one: no cookies, which the
// device registration reads as "signed out". Against a stand-in service on this machine only,
// PELLORO_DEV_SESSION (set by `scripts/run --dev`) stands for the session the web view would hold.
class StandInCookies final : public pelloro::CookieStore {
public:
    StandInCookies(pelloro::MainQueue& queue, const pelloro::Config& config) : queue_(queue) {
        const char* session = std::getenv("PELLORO_DEV_SESSION");
        if (session && *session && pelloro::Config::isLoopbackHost(config.baseHost()))
            session_ = pelloro::Cookie{
                .name = "pelloro_session_token", .value = session, .domain = config.baseHost()};
    }
    void cookies(const std::string&, std::function<void(std::vector<pelloro::Cookie>)> done) override {
        std::vector<pelloro::Cookie> list;
        if (session_)
            list.push_back(*session_);
        queue_.post([done = std::move(done), list = std::move(list)] { done(list); });
    }
    pelloro::Subscription onChange(std::function<void()>) override { return {}; }

private:
    pelloro::MainQueue& queue_;
    std::optional<pelloro::Cookie> session_;
};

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
    auto queue = std::make_shared<GLibMainQueue>();
    FileSettingsStore settings(FileSettingsStore::defaultFile());
    const Config config(Config::Sources::ofThisProcess(settings));

    auto http = std::make_shared<SoupHttpClient>();
    auto network = std::make_shared<GioNetworkMonitor>();
    // The reporter's posts carry the app's User-Agent now; the user's session (`.authorize` =
    // `WebSession::authorize` on the web view's cookie store) goes in once the web view is on main, and
    // until then they go out without cookies.
    Reporter reporter;
    reporter.start({
        .queue = queue,
        .http = http,
        .network = network,
        .authorize = {},
        .base = config.base(),
        .app = {config.version(), config.build(), config.os()},
        .install = config.install(),
        .file = Reporter::queueFile().value_or(std::filesystem::path()),
        .userAgent = WebSession::userAgent(config),
    });

    // The session the service's requests carry: the web view's cookie store. The web wiring puts the
    // real store in `cookies`; until then it is the stand-in above, empty ("signed out") but for a
    // development session against a stand-in service.
    std::shared_ptr<CookieStore> cookies = std::make_shared<StandInCookies>(*queue, config);
    const WebSession session(*cookies, config);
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
    // The autostart entry starts the program this process runs, by its real path.
    std::error_code noExecutable;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
    const auto autostartFile = DesktopEntry::autostartPath(AutostartLoginItem::configHome());
    AutostartLoginItem loginItems(
        autostartFile, noExecutable ? std::nullopt : DesktopEntry::autostartEntry(executable.string()));
    LinuxApplication application(std::string(product::bundleIdentifier));
    LogindWakeMonitor wake;
    SubprocessRunner processes;
    XssIdleTime idle;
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
    // What the panel and full screen need of the desktop, made at their step of the launch (GTK is up
    // by then) and kept until the controllers that use it are gone.
    struct PanelDesktop {
        GtkAppearance appearance{resourceFolder().value_or(std::filesystem::path())};
        GdkScreens screens;
        X11Spaces spaces;
    };
    std::unique_ptr<PanelDesktop> panelDesktop;
    std::weak_ptr<InboxPanel> inboxPanel;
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
            .makeStatusItem = [] { return StatusNotifierItem::onSessionBus(resourceFolder()); },
            .makeHotKey = [] { return std::make_unique<X11HotKey>(); },
            .makeAppearance =
                [] {
                    return std::make_unique<GtkAppearance>(
                        resourceFolder().value_or(std::filesystem::path()));
                },
            .makeInputMonitor = [] { return std::make_unique<GtkInputMonitor>(); },
        },
        {
            .arguments = arguments,
            .bundle = config.bundle(),
            .bundleIdentifier = config.identifier(),
            .folders = BundlePlace::Folders::forHome(home ? home : ""),
            .serviceBase = config.base(),
            .leftovers = leftoverPlaces(config, home ? home : "", settings.file(), autostartFile, started),
        },
        [&] {
            ControllerMakers makers;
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
                inboxPanel = panel;
                return panel;
            };
            makers.fullScreen = [&](AppModel& model, WebController& web, PanelController&) {
                return std::make_shared<InboxFullScreen>(
                    model, web, *inboxPanel.lock(),
                    InboxFullScreen::Services{
                        .queue = *queue,
                        .reporter = reporter,
                        .spaces = panelDesktop->spaces,
                        .makeWindow =
                            [] { return std::make_unique<GtkFullScreenWindow>(PanelStyle::pageBackground); },
                    });
            };
            makers.updater = [&](AppModel& model, SelfUpdater::PageBusy pageBusy) {
                return std::make_shared<UpdaterController>(Updater::create(
                    updaterSettings, {.queue = *queue,
                                      .http = *http,
                                      .wake = wake,
                                      .settings = settings,
                                      .idle = idle,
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
                    .cookies = *cookies,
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
    application.onBecomeActive = [&delegate] { delegate.becameActive(); };
    application.onWillTerminate = [&delegate] { delegate.willTerminate(); };
    const int status = application.run(arguments.empty() ? std::string("pelloro") : arguments.front());
    // A batch still being posted stays in the file for the next run.
    reporter.stop();
    return status;
}
