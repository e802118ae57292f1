// Unpacks an update's zip archive into a folder of our own, and nothing outside it.
//
// The archive comes from the network, so every entry is judged before anything is written: a name
// that is absolute or climbs out with "..", a hard link, a device, pipe or socket, or a duplicate
// refuses the whole archive, and so does one that unpacks to more bytes or entries than its limits
// (by default 4 GiB and 200000; the update passes far less, from the size its feed announced). An
// entry whose header announces more than the bytes left is refused before it is written, one that
// delivers more is cut off there, and the entry past the count is never created. A symbolic link is
// refused when its target is absolute or leads out of the folder, even through another link. Permissions are
// reduced to what a bundle needs: the executable bit is kept (0755), everything else becomes 0644; owners,
// set-id bits, extended attributes and access lists are never restored.
//
//   unpacker.unpack(archive, staging);   // throws ArchiveError
//   unpacker.unpack(archive, staging, {.bytes = 64 << 20, .entries = 10000});
//
// The folder must exist and be empty; after a refusal it may hold part of the archive, and the
// caller deletes it.
//
// Threading: `unpack` blocks on file work and is meant for background work; the system unpacker is
// stateless and may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace pelloro {

// The archive can't be read or holds an entry that is refused; what() names it, e.g.
// "a link leads out of the folder: Pelloro.app/Contents/x -> ../../../etc".
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How much an archive may unpack to, all entries together.
struct ArchiveLimits {
    std::uint64_t bytes = std::uint64_t{4} << 30;
    std::size_t entries = 200000;
};

class ArchiveUnpacker {
public:
    virtual ~ArchiveUnpacker() = default;

    virtual void unpack(const std::filesystem::path& archive, const std::filesystem::path& into,
                        const ArchiveLimits& limits) const = 0;
    void unpack(const std::filesystem::path& archive, const std::filesystem::path& into) const {
        unpack(archive, into, ArchiveLimits{});
    }
};

} // namespace pelloro
