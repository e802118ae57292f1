// This system's zip unpacker, on libarchive, in-process (see Platform/ArchiveUnpacker.h for what it
// refuses). The entries are read once, judged, and written with libarchive's own guards on top of
// ours (no writing through a link, no "..").
//
// Threading: stateless; may run on any thread at once.
#pragma once

#include "Platform/ArchiveUnpacker.h"

namespace pelloro {

class LibarchiveUnpacker final : public ArchiveUnpacker {
public:
    using ArchiveUnpacker::unpack;
    void unpack(const std::filesystem::path& archive, const std::filesystem::path& into,
                const ArchiveLimits& limits) const override;
};

} // namespace pelloro
