/*
 * Makes a directory with mkdtemp and deletes it with its owner. A non-empty path_ means ownership,
 * so moves and remove() empty it.
 */
#include "Pelloro/Staging/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace pelloro::Staging {

namespace fs = std::filesystem;

PrivateFolder PrivateFolder::create(const fs::path& parent, std::string_view prefix) {
    // mkdtemp overwrites the six X's in this buffer, so pattern holds the real path afterwards.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp makes it 0700 with a name nobody can guess or plant beforehand.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "can't make a folder in " + parent.string());
    return PrivateFolder(fs::path(pattern));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far goes first, or nothing would own it.
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

PrivateFolder::~PrivateFolder() {
    remove();
}

std::error_code PrivateFolder::remove() {
    std::error_code error;
    // path_ is emptied before the deletion, so a failed removal isn't tried again by the
    // destructor.
    if (!path_.empty())
        fs::remove_all(std::exchange(path_, {}), error);
    return error;
}

} // namespace pelloro::Staging
