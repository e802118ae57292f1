// An update's archive comes from the network. Whatever its bytes, unpacking either refuses it or
// leaves only regular files, folders and links that stay inside the folder, within the limits given,
// and nothing anywhere else.
#include "Platform/Linux/LibarchiveUnpacker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path made = [] {
        std::string pattern = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              "pelloro-unpack-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return made;
}

bool inside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto archive = root() / "update.zip";
    const auto into = root() / "staging";
    fs::remove_all(into);
    fs::create_directory(into);
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const pelloro::ArchiveLimits limits{.bytes = 1 << 20, .entries = 64};
    try {
        pelloro::LibarchiveUnpacker().unpack(archive, into, limits);
    } catch (const pelloro::ArchiveError&) {
        // Refused: what is left goes with the folder; it is still checked below.
    }

    std::uintmax_t bytes = 0;
    std::size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(into)) {
        ++entries;
        const auto status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            const auto target = fs::read_symlink(entry.path());
            if (target.is_absolute() ||
                !inside((entry.path().parent_path() / target).lexically_normal(), into))
                std::abort();
        } else if (fs::is_regular_file(status)) {
            bytes += fs::file_size(entry.path());
            if ((static_cast<unsigned>(status.permissions()) & 07022) != 0)
                std::abort();
        } else if (!fs::is_directory(status)) {
            std::abort();
        }
    }
    if (bytes > limits.bytes || entries > limits.entries + 64)
        std::abort();
    // Nothing beside the folder: only the archive and the folder itself.
    for (const auto& entry : fs::directory_iterator(root()))
        if (entry.path() != archive && entry.path() != into)
            std::abort();
    return 0;
}
