// Process entry: the offline update check when the command line asks for it, else the app itself,
// wired to this desktop's implementations of the platform.
#include "Pelloro/Seams/NullControllers.h"
#include "Pelloro/Shell/AppDelegate.h"
#include "Pelloro/Shell/Config.h"
#include "Pelloro/Shell/DesktopEntry.h"
#include "Pelloro/Shell/Reporter.h"
#include "PelloroCore/ProductConfig.h"
#include "Platform/Linux/AutostartLoginItem.h"
#include "Platform/Linux/DesktopWorkspace.h"
#include "Platform/Linux/FileSettingsStore.h"
#include "Platform/Linux/GLibLogSink.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/GioNetworkMonitor.h"
#include "Platform/Linux/GioTrash.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkInputMonitor.h"
#include "Platform/Linux/LinuxApplication.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Platform/Linux/StatusNotifierItem.h"
#include "Platform/Linux/X11HotKey.h"
#include "Platform/Linux/X11KeyboardLayout.h"
#include "Platform/ResourceFolder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
    using namespace pelloro;
    std::vector<std::string> arguments(argv, argv + argc);

    // Gap: `Updater::verifyCommand(arguments)` goes first, before anything touches the display, once the
    // self-update is on main; the process then exits with its status when it answers one.

    ScopedLogSink logging(std::make_shared<GLibLogSink>());
    auto queue = std::make_shared<GLibMainQueue>();
    FileSettingsStore settings(FileSettingsStore::defaultFile());
    const Config config(Config::Sources::ofThisProcess(settings));

    auto http = std::make_shared<SoupHttpClient>();
    auto network = std::make_shared<GioNetworkMonitor>();
    // Gap: the reporter's requests carry the user's session (`WebSession::authorize` on the web view's
    // cookie store) once the web view is on main; until then they go out without cookies.
    Reporter::shared().start({
        .queue = queue,
        .http = http,
        .network = network,
        .authorize = {},
        .base = config.base(),
        .app = {config.version(), config.build(), config.os()},
        .install = config.install(),
        .file = Reporter::queueFile().value_or(std::filesystem::path()),
    });

    DesktopWorkspace workspace;
    X11KeyboardLayout layout;
    // The autostart entry starts the program this process runs, by its real path.
    std::error_code noExecutable;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
    AutostartLoginItem loginItems(DesktopEntry::autostartPath(AutostartLoginItem::configHome()),
                                  noExecutable ? std::nullopt
                                               : DesktopEntry::autostartEntry(executable.string()));
    LinuxApplication application(std::string(product::bundleIdentifier));
    const char* home = std::getenv("HOME");
    auto delegate = AppDelegate::create(
        {
            .application = application,
            .queue = *queue,
            .settings = settings,
            .workspace = workspace,
            .layout = layout,
            .loginItems = loginItems,
            .trash = std::make_shared<GioTrash>(),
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
        },
        NullControllers::makers());

    application.onLaunched = [&delegate] { delegate->launched(); };
    application.onReopen = [&delegate] { delegate->reopen(); };
    application.onBecomeActive = [&delegate] { delegate->becameActive(); };
    application.onWillTerminate = [&delegate] { delegate->willTerminate(); };
    const int status = application.run(arguments.empty() ? std::string("pelloro") : arguments.front());
    // A batch still being posted stays in the file for the next run.
    Reporter::shared().stop();
    return status;
}
