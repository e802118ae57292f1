#include "Platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pelloro::AtomicFile {

std::string Failure::message() const {
    return action + ": " + std::strerror(code);
}

std::optional<Failure> replace(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    // Hidden, so nothing that scans the folder (an autostart folder, a file manager) takes it up.
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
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
    if (::fchmod(fd, mode) != 0)
        return fail(errno, "cannot set the mode of " + temp);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno, "cannot write " + temp);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail(errno, "cannot flush " + temp);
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
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

} // namespace pelloro::AtomicFile
