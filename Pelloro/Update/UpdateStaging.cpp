/*
 * Turns a downloaded archive into a checked copy of the app, ready to be swapped in. `stage`
 * compares the digest, unpacks, then runs `checkCopy`, so nothing is unpacked before the archive
 * matches the feed. Failures leave as exceptions, and the private folder that owns the files
 * cleans up as it goes out of scope. `checkCopy` keeps no state, so it can be run again on the
 * same copy just before the install.
 */
#include "Pelloro/Update/UpdateStaging.h"

#include "Pelloro/Services/BundleFacts.h"
#include "Pelloro/Staging/SignatureCheck.h"
#include "Pelloro/Staging/UpdateError.h"
#include "PelloroCore/AppUpdate.h"
#include "PelloroCore/Ascii.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace pelloro::UpdateStaging {

namespace fs = std::filesystem;

DownloadFile DownloadFile::create(const fs::path& temporaryFolder) {
    auto folder = Staging::PrivateFolder::create(temporaryFolder, Staging::downloadFolderPrefix);
    std::string pattern =
        (folder.path() / (std::string(Staging::downloadFilePrefix) + "XXXXXX.zip")).string();
    // `mkstemps` replaces the six X in place, so `pattern` must be writable and holds the real
    // path afterwards. The 4 is the length of ".zip", which stays as it is.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(),
                                "can't make a file in " + folder.path().string());
    return DownloadFile(std::move(folder), fs::path(pattern), fd);
}

// The source is left with -1, so its destructor does not close the descriptor the new owner is
// using.
DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

// The body runs before the members are destroyed, so the file is closed before `folder_` goes.
DownloadFile::~DownloadFile() {
    close();
}

void DownloadFile::close() {
    // The exchange leaves -1 behind, so a second call, such as the destructor's after an explicit
    // `close`, does nothing.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

std::string infoValue(const fs::path& app, std::optional<std::string> BundleInfo::*fact) {
    try {
        return (BundleFacts::read(app).*fact).value_or("none");
    } catch (const BundleFacts::Unreadable&) {
        return "none";
    }
}

void checkCopy(const fs::path& app, const std::string& appName, const UpdateFeed& feed,
               const BundleSignature::Requirement& requirement, const BundleSignature& signature) {
    // A link named like the app would swap a link, not a bundle, into place.
    std::error_code error;
    // A path that does not exist fails this test as well, with the same message.
    if (!fs::is_directory(fs::symlink_status(app, error)))
        throw UpdateException(UpdateError::contents("no " + appName + " in the zip"));
    // The signature comes before the facts, so the identifier and build compared below are read
    // from a bundle whose signature has held.
    checkSignature(signature, app, requirement);
    const auto identifier = infoValue(app, &BundleInfo::identifier);
    if (identifier != AppUpdate::bundleID)
        throw UpdateException(UpdateError::contents("bundle id " + identifier));
    const auto build = infoValue(app, &BundleInfo::build);
    // Compared as text: a build of "058" does not match 58, and a missing one reads "none" and
    // fails too.
    if (build != std::to_string(feed.build))
        throw UpdateException(
            UpdateError::contents("build " + build + ", feed " + std::to_string(feed.build)));
}

fs::path unpack(const fs::path& archive, const fs::path& into, const std::string& appName,
                const UpdateFeed& feed, const BundleSignature::Requirement& requirement,
                const ArchiveUnpacker& unpacker, const BundleSignature& signature) {
    try {
        // The size limit is derived from the archive size in the feed, so an archive can't unpack
        // without bound.
        unpacker.unpack(
            archive, into,
            {.bytes = AppUpdate::largestUnpacked(feed.zip.size), .entries = AppUpdate::mostEntries});
    } catch (const ArchiveError& e) {
        // The unpacker refused the archive: its failure, whatever it found in there.
        throw UpdateException(UpdateError::tool(std::string(unpackerName), 1, e.what()));
    }
    const fs::path app = into / appName;
    checkCopy(app, appName, feed, requirement, signature);
    return app;
}

void checkDigest(const fs::path& archive, const UpdateFeed& feed) {
    const auto digest = AppUpdate::sha256(archive);
    // Only the feed's digest is lowered, so the comparison relies on `AppUpdate::sha256` answering
    // in lower case.
    if (digest != Ascii::lowered(feed.zip.sha256))
        throw UpdateException(UpdateError::checksum(digest));
}

StagedCopy stage(const fs::path& archive, const UpdateFeed& feed, const std::string& appName,
                 const fs::path& stagingParent, const BundleSignature::Requirement& requirement,
                 const ArchiveUnpacker& unpacker, const BundleSignature& signature) {
    checkDigest(archive, feed);
    // `copy` owns the folder from here on, so an exception from `unpack` removes it with its
    // contents. `Leftovers` looks for names of this form, so keep the two in step.
    StagedCopy copy{
        Staging::PrivateFolder::create(stagingParent, "." + appName + std::string(Staging::updatingMark)),
        {}};
    copy.app = unpack(archive, copy.folder.path(), appName, feed, requirement, unpacker, signature);
    return copy;
}

} // namespace pelloro::UpdateStaging
