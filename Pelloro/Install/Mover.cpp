#include "Pelloro/Install/Mover.h"

#include "Pelloro/Install/BundleCopy.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Staging/PrivateFolder.h"
#include "Pelloro/Staging/SignatureCheck.h"
#include "PelloroCore/AppLocation.h"
#include "Platform/Log.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace pelloro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view spaceMessage = "Couldn’t move Pelloro: there isn’t enough space in Applications.";
// What the user can do by hand: the home folder's own Applications folder is always theirs to write.
constexpr std::string_view permissionMessage =
    "Couldn’t move Pelloro: this account can’t change Applications. Put Pelloro.app in the Applications "
    "folder of your home folder with your file manager.";
constexpr std::string_view genericMessage =
    "Couldn’t move Pelloro to Applications. Put Pelloro.app in the Applications folder of your home "
    "folder with your file manager.";

// The real path, or the path as given when it can't be resolved.
fs::path real(const fs::path& path) {
    std::error_code ec;
    auto resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

bool isInside(const fs::path& path, const fs::path& folder) {
    auto at = path.begin();
    for (const auto& part : folder) {
        if (part.empty())
            continue;
        if (at == path.end() || *at != part)
            return false;
        ++at;
    }
    return true;
}

void removeQuietly(Staging::PrivateFolder& folder) {
    const fs::path path = folder.path();
    if (const auto error = folder.remove())
        Log::app.error("move: couldn't remove " + path.string() + ": " + error.message());
}

} // namespace

Mover::Mover(Services services, fs::path bundle, BundlePlace::Folders folders)
    : services_(std::move(services)), bundle_(std::move(bundle)), folders_(std::move(folders)) {}

bool Mover::inApplications() const {
    return BundlePlace::inApplications(bundle_, folders_);
}

std::string Mover::place() const {
    return std::string(BundlePlace::text(BundlePlace::place(bundle_, folders_)));
}

bool Mover::systemWritable(const BundlePlace::Folders& folders) {
    std::error_code ec;
    return fs::is_directory(folders.systemApplications, ec) &&
           ::access(folders.systemApplications.c_str(), W_OK | X_OK) == 0;
}

fs::path Mover::destination(const fs::path& bundle, const BundlePlace::Folders& folders, bool writable) {
    const fs::path name = bundle.has_filename() ? bundle.filename() : bundle.parent_path().filename();
    return (writable ? folders.systemApplications : folders.userApplications) / name;
}

void Mover::move(AppModel& model) {
    if (model.move.get().state == AppModel::Move::State::moving)
        return;
    if (inApplications()) {
        // Offered only outside Applications; a copy started through a link that leads into Applications
        // is already where it belongs.
        Log::app.info("move: already in Applications at " + real(bundle_).string());
        return;
    }
    model.move.set(AppModel::Move::moving());

    const fs::path source = real(bundle_);
    const std::string from = place();
    const bool writable = systemWritable(folders_);
    const fs::path target = destination(source, folders_, writable);

    services_.queue.background<std::exception_ptr>(
        [source, target, trash = services_.trash, signature = services_.signature,
         requirement = services_.requirement]() -> std::exception_ptr {
            try {
                copy(source, target, *trash, *signature, requirement);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        },
        weakly(weak_.get(), [&model, target, from, writable](Mover& self, std::exception_ptr error) {
            self.finish(model, std::move(error), target, from, writable);
        }));
}

void Mover::finish(AppModel& model, std::exception_ptr error, const fs::path& target, const std::string& from,
                   bool writable) {
    if (error) {
        services_.reporter.error("move to Applications failed", ReportError::from(error), {{"from", from}});
        model.move.set(AppModel::Move::failed(failureMessage(error)));
        return;
    }

    // The user's own copy goes to the Trash, unless it lies under "/Volumes/" (a mounted image or share,
    // nothing to clean up there) or is the new copy itself.
    const fs::path users = real(bundle_);
    if (!AppLocation::onDiskImage(users.string()) && users != real(target)) {
        try {
            services_.trash->trash(users);
        } catch (const std::exception& trashError) {
            Log::app.info("move: original left at " + users.string() + ": " + trashError.what());
        }
    }

    services_.reporter.step("moved to Applications",
                            {{"from", from}, {"to", writable ? "applications" : "user applications"}});
    if (services_.install)
        services_.install(target);
    // Linux mounts no disk image for the app, so there is never a volume to detach.
    if (services_.relaunch)
        services_.relaunch(target);
    if (services_.quit)
        services_.quit();
}

void Mover::copy(const fs::path& source, const fs::path& destination, Trash& trash,
                 const BundleSignature& signature, const BundleSignature::Requirement& requirement) {
    const fs::path parent = destination.parent_path();
    const fs::path name = destination.filename();
    fs::create_directories(parent);

    const fs::path realSource = real(source);
    const fs::path realTarget = real(parent) / name;
    if (isInside(realTarget, realSource) || isInside(realSource, realTarget))
        throw std::runtime_error("the app is already at " + realTarget.string());

    // Only an older copy of this very app may be replaced; a folder or file of anything else that
    // happens to have the name is the user's and stays.
    std::error_code ec;
    const bool occupied = fs::symlink_status(destination, ec).type() != fs::file_type::not_found;
    if (occupied && BundleCopy::identifier(destination) != requirement.identifier)
        throw std::runtime_error("something else named " + name.string() + " is in " + parent.string());

    // Hidden, beside the destination on its file system, for the new copy until it is checked.
    auto staging =
        Staging::PrivateFolder::create(parent, "." + name.string() + std::string(Staging::movingMark));
    const fs::path staged = staging.path() / name;
    try {
        BundleCopy::copyTree(realSource, staged);
        checkSignature(signature, staged, requirement);
        if (!occupied)
            BundleCopy::renameNoReplace(staged, destination);
        else
            BundleCopy::exchange(staged, destination);
    } catch (...) {
        // Only the new copy (or part of it) is in the staging folder: the swap never happened.
        removeQuietly(staging);
        throw;
    }

    if (occupied) {
        // The older copy now lies in the staging folder under its own name, which is how it shows in
        // the Trash.
        try {
            trash.trash(staged);
        } catch (...) {
            // Put the older copy back and drop the new one, so a failure leaves things as they were.
            try {
                BundleCopy::exchange(staged, destination);
            } catch (const std::exception& undo) {
                Log::app.fault("move: the older copy is left at " + staged.string() + ": " + undo.what());
                staging.release();
                throw;
            }
            removeQuietly(staging);
            throw;
        }
    }
    removeQuietly(staging);
}

std::string Mover::failureMessage(const std::exception_ptr& error) {
    std::string description;
    std::error_code code;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        description = e.what();
        code = e.code();
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
    }
    auto is = [&](std::errc value) { return code == std::make_error_condition(value); };
    auto mentions = [&](std::string_view text) { return description.find(text) != std::string::npos; };

    const bool errnoCode =
        code.category() == std::generic_category() || code.category() == std::system_category();
    if (mentions("No space left") || is(std::errc::no_space_on_device) ||
        (errnoCode && code.value() == EDQUOT))
        return std::string(spaceMessage);
    if (mentions("Permission denied") || mentions("Operation not permitted") ||
        is(std::errc::permission_denied) || is(std::errc::operation_not_permitted) ||
        is(std::errc::read_only_file_system))
        return std::string(permissionMessage);
    return std::string(genericMessage);
}

} // namespace pelloro
