#include "Pelloro/Install/BundleCopy.h"

#include "Pelloro/Services/BundleFacts.h"
#include "Pelloro/Staging/PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>

namespace pelloro::BundleCopy {

namespace fs = std::filesystem;

namespace {

// Only the read, write and execute bits travel.
constexpr fs::perms copiedBits = fs::perms::all;

[[noreturn]] void failWithErrno(int code, const std::string& what) {
    throw std::system_error(code, std::generic_category(), what);
}

// Whether the link `link` (a path relative to the bundle's top) with target `target` stays inside.
bool staysInside(const fs::path& link, const fs::path& target) {
    if (target.empty() || target.is_absolute())
        return false;
    const fs::path resolved = (link.parent_path() / target).lexically_normal();
    return !resolved.empty() && *resolved.begin() != ".." && resolved != ".";
}

void copyFolder(const fs::path& source, const fs::path& target, const fs::path& relative) {
    fs::create_directory(target);
    for (const auto& entry : fs::directory_iterator(source)) {
        const fs::path from = entry.path();
        const fs::path to = target / from.filename();
        const fs::path inBundle = relative / from.filename();
        const auto status = fs::symlink_status(from);
        switch (status.type()) {
        case fs::file_type::symlink: {
            const fs::path link = fs::read_symlink(from);
            if (!staysInside(inBundle, link))
                throw std::runtime_error("a link leads out of the bundle: " + inBundle.string());
            fs::create_symlink(link, to);
            break;
        }
        case fs::file_type::directory:
            copyFolder(from, to, inBundle);
            break;
        case fs::file_type::regular:
            fs::copy_file(from, to, fs::copy_options::none);
            fs::permissions(to, status.permissions() & copiedBits, fs::perm_options::replace);
            break;
        default:
            throw std::runtime_error("not a file, folder or link: " + inBundle.string());
        }
    }
    // Last, so a folder without write permission can still be filled.
    fs::permissions(target, fs::symlink_status(source).permissions() & copiedBits, fs::perm_options::replace);
}

} // namespace

void copyTree(const fs::path& source, const fs::path& target) {
    if (fs::symlink_status(source).type() != fs::file_type::directory)
        throw std::runtime_error("not a bundle folder: " + source.string());
    copyFolder(source, target, {});
}

void exchange(const fs::path& a, const fs::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        failWithErrno(errno, "cannot swap " + a.string() + " and " + b.string());

    // No atomic swap here: a -> aside, b -> a, aside -> b, undoing what was done when a step fails.
    const fs::path aside = a.parent_path() / ("." + a.filename().string() + std::string(Staging::swapMark));
    renameNoReplace(a, aside);
    if (::rename(b.c_str(), a.c_str()) != 0) {
        const int code = errno;
        ::rename(aside.c_str(), a.c_str());
        failWithErrno(code, "cannot move " + b.string());
    }
    if (::rename(aside.c_str(), b.c_str()) != 0) {
        const int code = errno;
        if (::rename(a.c_str(), b.c_str()) == 0)
            ::rename(aside.c_str(), a.c_str());
        failWithErrno(code, "cannot move " + a.string());
    }
}

void renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        failWithErrno(errno, "cannot move " + from.string() + " to " + to.string());
    // A file system without the flag: a link(2) would not do for folders, so check first. The window
    // between the check and the rename is only ours: nothing else writes a copy of this app there.
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found)
        failWithErrno(EEXIST, "cannot move " + from.string() + " to " + to.string());
    if (::rename(from.c_str(), to.c_str()) != 0)
        failWithErrno(errno, "cannot move " + from.string() + " to " + to.string());
}

std::optional<std::string> identifier(const fs::path& bundle) {
    try {
        return BundleFacts::read(bundle).identifier;
    } catch (const BundleFacts::Unreadable&) {
        return std::nullopt;
    }
}

} // namespace pelloro::BundleCopy
