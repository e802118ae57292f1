// Every name a server suggests for a download becomes one file name in the Downloads folder that the
// folder's file system takes, and finding a free variant of it always ends.
#include "Pelloro/Web/DownloadRules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
namespace DownloadRules = pelloro::DownloadRules;

void check(bool holds) {
    if (!holds)
        std::abort();
}

// One file name: no folder, no control character, not hidden, not "." or "..".
bool isOneFileName(std::string_view name) {
    if (name.empty() || name.front() == '.')
        return false;
    return std::ranges::none_of(name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 0x20 || byte == 0x7f;
    });
}

} // namespace

// The first two bytes give the file system's limit and how many names are taken; the rest is the name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const std::size_t limit = data[0] + 1;
    const long takenCount = data[1];
    const std::string_view suggested(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto bound = std::max<std::size_t>(limit, 16);

    const auto name = DownloadRules::safeName(suggested, limit);
    check(isOneFileName(name));
    check(name.size() <= bound);
    // A name that had to be cut keeps a short extension.
    const auto extension = fs::path(name).extension().string();
    check(DownloadRules::safeName(name, limit) == name);

    const fs::path folder = "/downloads";
    long looks = 0;
    const auto look = [&](const fs::path& path) {
        ++looks;
        check(path.parent_path() == folder);
        const auto file = path.filename().string();
        check(isOneFileName(file) && file.size() <= bound);
        check(extension.empty() || extension.size() > bound / 4 || file.ends_with(extension));
        return DownloadRules::Look{.exists = looks <= takenCount};
    };
    const auto found = DownloadRules::destination(folder, name, limit, look, {});
    check(std::holds_alternative<fs::path>(found));
    check(looks == takenCount + 1 || looks > DownloadRules::mostNumbered);

    // A look that fails ends the search at once.
    looks = 0;
    const auto failing = [&](const fs::path&) {
        ++looks;
        return DownloadRules::Look{.exists = false,
                                   .error = std::make_error_code(std::errc::filename_too_long)};
    };
    check(std::holds_alternative<std::error_code>(
        DownloadRules::destination(folder, name, limit, failing, {})));
    check(looks == 1);
    return 0;
}
