// The checks a downloaded version passes before it may replace the running copy, and the download and
// the staged copy that hold it meanwhile, each in a private folder (Staging/PrivateFolder.h).
//
// `stage` checks the archive's digest against the feed, unpacks it into a new private folder beside the
// running bundle (so that the final swap is a rename on one file system) and checks what came out:
// the app is there under the expected name, its code signature holds, it is our app and the feed's
// build. Anything wrong throws, and the folder goes with everything in it.
//
//   auto copy = UpdateStaging::stage(archive, feed, "Pelloro.app", bundle.parent_path(), requirement,
//                                    unpacker, signature);   // on a worker thread
//   ...
//   UpdateStaging::checkCopy(copy.app, "Pelloro.app", feed, requirement, signature);  // again before
//   installing
//
// Threading: everything here blocks on file work; call it off the main thread (the one exception is
// the install at quit, which has nothing left to wait for). No shared state.
#pragma once

#include "Pelloro/Staging/PrivateFolder.h"
#include "PelloroCore/BundleInfo.h"
#include "PelloroCore/UpdateFeed.h"
#include "Platform/ArchiveUnpacker.h"
#include "Platform/BundleSignature.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace pelloro::UpdateStaging {

// The downloaded archive: a file made like mkstemp inside a private folder of its own, open for
// writing. Both go when the owner does.
class DownloadFile {
public:
    // Throws std::system_error when the folder or the file can't be made.
    static DownloadFile create(const std::filesystem::path& temporaryFolder);

    DownloadFile(DownloadFile&& other) noexcept;
    DownloadFile& operator=(DownloadFile&& other) = delete;
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    ~DownloadFile();

    const std::filesystem::path& path() const { return path_; }
    // Open for writing until `close`; the HTTP client writes into it.
    int fd() const { return fd_; }
    void close();

private:
    DownloadFile(Staging::PrivateFolder folder, std::filesystem::path path, int fd)
        : folder_(std::move(folder)), path_(std::move(path)), fd_(fd) {}
    Staging::PrivateFolder folder_;
    std::filesystem::path path_;
    int fd_ = -1;
};

// An unpacked, checked copy and the private folder that holds it.
struct StagedCopy {
    Staging::PrivateFolder folder;
    std::filesystem::path app;
};

// The archive's SHA-256 is the feed's (in either case); throws UpdateException (`checksum`, naming
// the archive's digest) otherwise, or std::system_error when the archive can't be read.
void checkDigest(const std::filesystem::path& archive, const UpdateFeed& feed);

// Check the digest, unpack beside the running bundle (into `stagingParent`) and check the copy.
// Throws UpdateException (`checksum`, `contents`, `signature`) or std::system_error for local file
// failures.
StagedCopy stage(const std::filesystem::path& archive, const UpdateFeed& feed, const std::string& appName,
                 const std::filesystem::path& stagingParent, const BundleSignature::Requirement& requirement,
                 const ArchiveUnpacker& unpacker, const BundleSignature& signature);

// The unpacker as its failures name it: "libarchive failed (1): an entry leaves the folder: ../x".
inline constexpr std::string_view unpackerName = "libarchive";

// Unpacks `archive` into the existing folder `into`, within what its feed's size allows
// (`AppUpdate::largestUnpacked`), and checks the copy of `appName` in it; answers its path. An archive the
// unpacker refuses throws `tool`, named `unpackerName`, with status 1 and the refusal as its output.
std::filesystem::path unpack(const std::filesystem::path& archive, const std::filesystem::path& into,
                             const std::string& appName, const UpdateFeed& feed,
                             const BundleSignature::Requirement& requirement, const ArchiveUnpacker& unpacker,
                             const BundleSignature& signature);

// The copy at `app` is a real folder, validly signed, our identifier and the feed's build; throws
// UpdateException otherwise ("no Pelloro.app in the zip", "bundle id ...", "build 57, feed 58").
void checkCopy(const std::filesystem::path& app, const std::string& appName, const UpdateFeed& feed,
               const BundleSignature::Requirement& requirement, const BundleSignature& signature);

// One fact of the copy at `app` as the checks name it: its text, or "none" when the bundle, its
// Info.json or the fact is missing, or the fact is not text (see BundleFacts.h).
std::string infoValue(const std::filesystem::path& app, std::optional<std::string> BundleInfo::*fact);

} // namespace pelloro::UpdateStaging
