/*
 * Runs the update checks on an archive and a feed named on the command line, and turns the outcome
 * into one printed line and an exit status. The feed's own validity comes first, then the
 * archive's digest, then unpacking with the signature check, and last whether this build and
 * system would take the version. Each stage refuses by throwing, and the entry point turns every
 * exception into status 1. Two helpers supply the running build and system, answering "0" when
 * they can't be read.
 */
#include "Pelloro/Update/VerifyCommand.h"

#include "Pelloro/Services/BundleFacts.h"
#include "Pelloro/Staging/PrivateFolder.h"
#include "Pelloro/Staging/UpdateError.h"
#include "Pelloro/Update/UpdateStaging.h"
#include "PelloroCore/AppUpdate.h"
#include "PelloroCore/UpdateFeed.h"
#include "PelloroCore/Version.h"
#include "Platform/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <sys/utsname.h>
#include <system_error>

namespace pelloro::VerifyCommand {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view appName = "Pelloro.app";

// The feed's build must be one this build would install: newer, and for a system it runs on.
void checkVerdict(const UpdateFeed& feed, const Context& context) {
    const auto running = Version::number(context.build);
    const auto verdict = AppUpdate::verdict(feed, running, Version::read(context.os));
    if (verdict.kind == AppUpdate::Verdict::Kind::upToDate)
        throw std::runtime_error("build " + std::to_string(feed.build) +
                                 " isn't newer than this app's build " + std::to_string(running));
    if (verdict.kind == AppUpdate::Verdict::Kind::needsNewerSystem)
        throw std::runtime_error("it needs system version " + verdict.minimumSystemVersion + ", this is " +
                                 context.os);
}

std::int64_t verify(const fs::path& archive, const fs::path& feedPath, const Context& context) {
    const auto feed = UpdateFeed::decode(AtomicFile::read(feedPath, AtomicFile::anySize));
    if (auto problem = AppUpdate::problem(feed))
        throw UpdateException(UpdateError::feed(*problem));
    // Comes before unpacking, so that an archive refused here is never handed to the unpacker.
    UpdateStaging::checkDigest(archive, feed);
    // Beside the archive when that folder takes it, so that unpacking stays on its file system.
    std::optional<Staging::PrivateFolder> folder;
    try {
        // The path is made absolute first because a bare name such as "update.zip" has an empty
        // parent. A system error here, such as a folder that can't be written, leads to the
        // temporary folder instead; an error there ends the check.
        folder.emplace(
            Staging::PrivateFolder::create(fs::absolute(archive).parent_path(), ".pelloro-verify-"));
    } catch (const std::system_error&) {
        folder.emplace(Staging::PrivateFolder::create(fs::temp_directory_path(), "pelloro-verify-"));
    }
    UpdateStaging::unpack(archive, folder->path(), std::string(appName), feed, context.requirement,
                          context.unpacker, context.signature);
    // Last on purpose to keep: an archive that is both damaged and too old is refused for the
    // damage.
    checkVerdict(feed, context);
    return feed.build;
}

} // namespace

std::string runningBuild() {
    std::error_code error;
    const auto executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "0";
    // The same reading as the running app's configuration: a build that isn't text is build 0.
    try {
        // Three steps up from the executable: Pelloro.app/Contents/MacOS/Pelloro gives MacOS, then
        // Contents, then Pelloro.app.
        return BundleFacts::read(executable.parent_path().parent_path().parent_path()).build.value_or("0");
    } catch (const BundleFacts::Unreadable&) {
        return "0";
    }
}

std::string runningSystem() {
    utsname name{};
    if (::uname(&name) != 0)
        return "0";
    return name.release;
}

std::optional<int> run(const std::vector<std::string>& arguments, const Context& context, std::ostream& out) {
    const auto flag = std::find(arguments.begin(), arguments.end(), "--verify-update");
    // The distance counts the flag itself, so 3 means the flag and two values. With only
    // "--verify-update a.zip" left it is 2, and the answer is none, as if the check hadn't been
    // asked for.
    if (flag == arguments.end() || arguments.end() - flag < 3)
        return std::nullopt;
    const fs::path archive = *(flag + 1);
    const fs::path feed = *(flag + 2);
    try {
        const auto build = verify(archive, feed, context);
        out << "✓ the app accepts this update (build " << build << ")\n" << std::flush;
        return 0;
    } catch (const std::exception& e) {
        out << "✗ the app would refuse this update: " << e.what() << "\n" << std::flush;
        return 1;
    } catch (...) {
        out << "✗ the app would refuse this update: an unknown error\n" << std::flush;
        return 1;
    }
}

} // namespace pelloro::VerifyCommand
