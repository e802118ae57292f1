/*
 * Replaces a file through a temporary in the same folder, clears away temporaries left behind, and
 * reads a file back within a limit. `replace` and `removeLeftovers` meet only through names on
 * disk: both use `temporaryPrefix`, and `isRandomPart` has to match the ending mkostemp makes, so
 * a change to the naming concerns all of them. The temporary gets its mode, bytes, flush and close
 * before the rename, because from then on readers see it as the real file.
 */
#include "Platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace pelloro::AtomicFile {

namespace {

// A descriptor opened only for reading, closed with its owner; a failure to close it changes nothing.
class ReadDescriptor {
public:
    explicit ReadDescriptor(int fd) : fd_(fd) {}
    // A copy would close the same number twice, and by then it could belong to another open file.
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Negative when the open failed.
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::string Failure::message() const {
    return action + ": " + std::strerror(code);
}

namespace {

// The temporary's name beside `file`, before mkostemp's six random characters.
std::string temporaryPrefix(const std::filesystem::path& file) {
    return "." + file.filename().string() + ".";
}

// Keeps temporaries of longer file names apart: for a file "a", the name ".a.b.Ab12Cd" leaves
// "b.Ab12Cd", which is eight characters and holds a dot.
bool isRandomPart(std::string_view text) {
    constexpr std::size_t randomCharacters = 6;
    return text.size() == randomCharacters && std::ranges::all_of(text, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

} // namespace

bool changedBefore(const struct stat& status, std::chrono::system_clock::time_point before) {
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec)));
    return changed < before;
}

std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& file,
                                                   std::chrono::system_clock::time_point before) {
    std::vector<std::filesystem::path> removed;
    const auto prefix = temporaryPrefix(file);
    std::error_code error;
    // If the folder can't be opened, the loop has no entries and the answer is empty.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        const auto name = entry.path().filename().string();
        struct stat info {};
        // The prefix test comes first, so `substr` never starts past the end of the name. lstat
        // looks at a link itself rather than its target, so the regular file test turns links
        // away.
        if (!name.starts_with(prefix) || !isRandomPart(std::string_view(name).substr(prefix.size())) ||
            ::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid() || !changedBefore(info, before))
            continue;
        if (::unlink(entry.path().c_str()) == 0)
            removed.push_back(entry.path());
    }
    return removed;
}

std::optional<Failure> replace(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    // Hidden, so nothing that scans the folder (an autostart folder, a file manager) takes it up.
    std::string pattern = (file.parent_path() / (temporaryPrefix(file) + "XXXXXX")).string();
    // mkostemp writes its characters over the X's in place, so it needs a writable copy that ends
    // in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure{errno, "cannot create a file in " + file.parent_path().string()};
    const std::string temp(name.data());

    auto fail = [&](int code, std::string action) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Failure{code, std::move(action)};
    };
    // fchmod is not subject to the umask, so the file gets exactly `mode`, and gets it before it
    // appears under its final name.
    if (::fchmod(fd, mode) != 0)
        return fail(errno, "cannot set the mode of " + temp);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes: if 4096 of 10000 go out, the next round starts
        // at 4096 with 5904 left.
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno, "cannot write " + temp);
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name on contents that never
    // reached the disk.
    if (::fsync(fd) != 0)
        return fail(errno, "cannot flush " + temp);
    // `fail` is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return Failure{code, "cannot close " + temp};
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return Failure{code, "cannot replace " + file.string()};
    }
    // The rename itself must reach the disk too, or a crash could bring back the old file.
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new contents are already in place here, so trouble with the folder is not reported as a
    // Failure, which would mean `file` is untouched.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::string read(const std::filesystem::path& file, std::uintmax_t limit) {
    auto failure = [&](int code, const std::string& why = {}) {
        return std::system_error(code, std::generic_category(), "can't read " + file.string() + why);
    };
    const auto tooLarge = [&] { return failure(EFBIG, " (over " + std::to_string(limit) + " bytes)"); };
    // Non-blocking, so that a pipe in the file's place is refused instead of waited on; reading a
    // regular file ignores the flag.
    const ReadDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (descriptor.get() < 0)
        throw failure(errno);
    struct stat info {};
    // Asks about the opened descriptor, so the checks below concern the very file that is read,
    // even if the name is given to another meanwhile.
    if (::fstat(descriptor.get(), &info) != 0)
        throw failure(errno);
    if (S_ISDIR(info.st_mode))
        throw failure(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw failure(EINVAL, " (not a regular file)");
    // Refused before the reserve below, so an oversized file costs no memory.
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        throw tooLarge();

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const auto count = ::read(descriptor.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw failure(errno);
        }
        // End of file; a file that shrank since it was measured simply gives fewer bytes.
        if (count == 0)
            return bytes;
        // The file may have grown since it was measured.
        if (static_cast<std::uintmax_t>(count) > limit - bytes.size())
            throw tooLarge();
        // The check above keeps `bytes` within `limit`, so its subtraction can't wrap: with a
        // limit of 100 and 90 held, a chunk of 10 is added and one of 11 throws.
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace pelloro::AtomicFile
