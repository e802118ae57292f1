// Process entry: the offline update check when the command line asks for it, else the app itself,
// wired to this desktop's implementations of the platform.
#include "Pelloro/Seams/NullControllers.h"
#include "Pelloro/Shell/AppDelegate.h"
#include "PelloroCore/ProductConfig.h"
#include "Platform/Linux/DesktopWorkspace.h"
#include "Platform/Linux/FileSettingsStore.h"
#include "Platform/Linux/GLibLogSink.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkInputMonitor.h"
#include "Platform/Linux/LinuxApplication.h"
#include "Platform/Linux/StatusNotifierItem.h"
#include "Platform/Linux/X11HotKey.h"
#include "Platform/ResourceFolder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace pelloro;

// The "Pelloro.app" folder around ".../Pelloro.app/Contents/MacOS/Pelloro", when the program runs
// from one.
std::optional<std::filesystem::path> bundleOf(const std::filesystem::path& executable) {
    const auto macOS = executable.parent_path();
    const auto contents = macOS.parent_path();
    const auto bundle = contents.parent_path();
    if (macOS.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app")
        return std::nullopt;
    return bundle;
}

std::filesystem::path thisExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);

    // Gap: `Updater::verifyCommand(arguments)` goes first, before anything touches the display, once the
    // self-update is on main; the process then exits with its status when it answers one.

    ScopedLogSink logging(std::make_shared<GLibLogSink>());
    GLibMainQueue queue;
    FileSettingsStore settings(FileSettingsStore::defaultFile());
    DesktopWorkspace workspace;
    LinuxApplication application(std::string(product::bundleIdentifier));

    // Gap: the configuration (base address with the PELLORO_BASE override, version, build, bundle
    // identifier from Contents/Info.json) comes from `Config` once it is on main; then the reporter is
    // started with it (`Reporter::start`). Until then the build's base address is used and no copy
    // counts as updating itself.
    const auto executable = thisExecutable();
    const char* home = std::getenv("HOME");
    AppDelegate::Facts facts{
        .arguments = arguments,
        .bundle = bundleOf(executable),
        .bundleIdentifier = std::nullopt,
        .folders = BundlePlace::Folders::forHome(home ? home : ""),
        .serviceBase = std::string(product::serviceBase),
    };

    auto delegate = AppDelegate::create(
        {
            .application = application,
            .queue = queue,
            .settings = settings,
            .workspace = workspace,
            .makeStatusItem = [] { return StatusNotifierItem::onSessionBus(resourceFolder()); },
            .makeHotKey = [] { return std::make_unique<X11HotKey>(); },
            .makeAppearance =
                [] {
                    return std::make_unique<GtkAppearance>(
                        resourceFolder().value_or(std::filesystem::path()));
                },
            .makeInputMonitor = [] { return std::make_unique<GtkInputMonitor>(); },
        },
        std::move(facts), NullControllers::makers());

    application.onLaunched = [&delegate] { delegate->launched(); };
    application.onReopen = [&delegate] { delegate->reopen(); };
    application.onBecomeActive = [&delegate] { delegate->becameActive(); };
    application.onWillTerminate = [&delegate] { delegate->willTerminate(); };
    return application.run(arguments.empty() ? std::string("pelloro") : arguments.front());
}
