// The move into Applications, and where the running copy lives.
//
// A copy that runs outside the Applications folders offers to move itself: the button calls `move`,
// which copies the running bundle into the system's Applications folder when this user may write there,
// else into the home folder's own (made when missing), checks the copy's signature, puts any older copy
// of this app that stood there and the copy the user started in the Trash, installs the new copy on the
// desktop (see DesktopInstall.h), relaunches from the new place and quits.
//
//   Mover mover(services, bundle, BundlePlace::Folders::forHome(home));
//   model.inApplications.set(mover.inApplications());
//   actions.moveToApplications = [&] { mover.move(model); };
//
// The user's copy is never lost on the way: the new copy is made under a hidden name beside its
// destination, checked, and only then put in place (swapped in one step with an older copy, which then
// goes to the Trash). A failed move leaves nothing new behind and the older copy where it was. Only a
// folder that is this app (the same identifier in its Contents/Info.json) is ever replaced; anything
// else under that name stops the move. Places are compared by their real paths, so a copy that is
// already in Applications, however it was started, is never moved onto itself.
//
// The model's `move` is `moving` while a move runs (a second call is ignored), `failed` with a message
// after a failed one, and stays `moving` when the move succeeds, until the process ends.
//
// Threading: main thread; the copy, the check and the swap run in background work.
#pragma once

#include "Pelloro/Install/BundlePlace.h"
#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Platform/BundleSignature.h"
#include "Platform/MainQueue.h"
#include "Platform/Trash.h"
#include "Platform/WeakPtr.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pelloro {

class Mover {
public:
    struct Services {
        MainQueue& queue;
        Reporter& reporter;
        // Shared with the background work, which may outlast the mover.
        std::shared_ptr<Trash> trash;
        std::shared_ptr<const BundleSignature> signature;
        // What the new copy must meet (the build's own in the app).
        BundleSignature::Requirement requirement = BundleSignature::Requirement::builtIn();
        // Starts the app at the given bundle once this process has ended (see Relaunch.h).
        std::function<void(const std::filesystem::path& app)> relaunch;
        // Ends this process.
        std::function<void()> quit;
        // Makes the new copy, at the given "Pelloro.app" folder, the one the desktop starts (its desktop
        // entry, handler and icon), before it is started.
        std::function<void(const std::filesystem::path& app)> install;
    };

    // `bundle` is the running copy's "Pelloro.app" folder.
    Mover(Services services, std::filesystem::path bundle, BundlePlace::Folders folders);

    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    // Starts the move and returns at once; the outcome shows in `model.move`, or the app quits into the
    // new copy. `model` must live as long as the process.
    void move(AppModel& model);

    // The running copy lies in an Applications folder, by the one rule the app shares.
    bool inApplications() const;
    // "applications", "disk image", "downloads" or "elsewhere", for reports.
    std::string place() const;

    // Whether this user may add to the system's Applications folder (it exists and is writable).
    static bool systemWritable(const BundlePlace::Folders& folders);
    // Where a move puts `bundle`: the system's Applications folder when writable, else the user's.
    static std::filesystem::path destination(const std::filesystem::path& bundle,
                                             const BundlePlace::Folders& folders, bool systemWritable);

    // Copies `source` to `destination`, checks the copy against `requirement` and puts it in place,
    // trashing an older copy of this app that stood there. Throws on any failure, having left the
    // destination as it found it. Blocks: background work only.
    static void copy(const std::filesystem::path& source, const std::filesystem::path& destination,
                     Trash& trash, const BundleSignature& signature,
                     const BundleSignature::Requirement& requirement);

    // The user-facing message for a failed move.
    static std::string failureMessage(const std::exception_ptr& error);

private:
    void finish(AppModel& model, std::exception_ptr error, const std::filesystem::path& destination,
                const std::string& place, bool systemWritable);

    Services services_;
    std::filesystem::path bundle_;
    BundlePlace::Folders folders_;
    // Background results find a mover that is gone and leave it alone.
    WeakPtrFactory<Mover> weak_{this}; // last
};

} // namespace pelloro
