/*
 * Checks the folder, reads the file under a size limit, then decodes it, turning a failure at each
 * step into `Unreadable`.
 */
#include "Pelloro/Services/BundleFacts.h"

#include "Platform/AtomicFile.h"

#include <system_error>

namespace pelloro::BundleFacts {

BundleInfo read(const std::filesystem::path& bundle) {
    std::error_code error;
    // `symlink_status` does not follow a link, and with `error` passed a missing path yields
    // `not_found`, which fails this comparison.
    if (std::filesystem::symlink_status(bundle, error).type() != std::filesystem::file_type::directory)
        throw Unreadable("no bundle folder at " + bundle.string());
    const auto file = bundle / BundleInfo::file;
    std::string text;
    try {
        text = AtomicFile::read(file, BundleInfo::largestFile);
    } catch (const std::system_error& failure) {
        throw Unreadable(failure.what());
    }
    auto info = BundleInfo::decode(text);
    if (!info)
        throw Unreadable(file.string() + " is not a JSON object");
    return *info;
}

} // namespace pelloro::BundleFacts
