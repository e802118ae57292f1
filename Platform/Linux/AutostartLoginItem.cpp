#include "Platform/Linux/AutostartLoginItem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace pelloro {

namespace fs = std::filesystem;

namespace {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

[[noreturn]] void failWithErrno(int code, const std::string& what) {
    throw std::system_error(code, std::generic_category(), what);
}

// Whether the user switched the entry off in the desktop's startup settings.
bool switchedOff(const std::string& text) {
    std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return false;
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    auto flag = [&](const char* key) -> std::optional<bool> {
        GError* error = nullptr;
        const gboolean value = g_key_file_get_boolean(keys.get(), group, key, &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        return value != FALSE;
    };
    return flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN).value_or(false) ||
           !flag("X-GNOME-Autostart-enabled").value_or(true);
}

// Writes `bytes` into a new file beside `file`, flushes it and renames it over `file`.
void replaceAtomically(const fs::path& file, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        throw std::system_error(ec, "cannot create " + file.parent_path().string());
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        failWithErrno(errno, "cannot create a file in " + file.parent_path().string());
    const std::string temp(name.data());
    auto fail = [&](int code, const std::string& what) {
        ::close(fd);
        ::unlink(temp.c_str());
        failWithErrno(code, what);
    };
    // Entries are read by the session as this user; readable by others like any other entry.
    if (::fchmod(fd, 0644) != 0)
        fail(errno, "cannot set the mode of " + temp);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, "cannot write " + temp);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail(errno, "cannot flush " + temp);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        failWithErrno(code, "cannot close " + temp);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        failWithErrno(code, "cannot replace " + file.string());
    }
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

AutostartLoginItem::AutostartLoginItem(fs::path file, std::optional<std::string> entry)
    : file_(std::move(file)), entry_(std::move(entry)) {}

LoginItemService::Status AutostartLoginItem::status() const {
    std::error_code ec;
    const auto type = fs::status(file_, ec).type();
    if (type == fs::file_type::not_found)
        return Status::notRegistered;
    if (ec || type != fs::file_type::regular)
        return Status::notFound;
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return Status::notFound;
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return Status::notFound;
    const std::string text = bytes.str();
    if (entry_ && text == *entry_)
        return Status::enabled;
    if (switchedOff(text))
        return Status::notRegistered;
    return Status::otherCopy;
}

void AutostartLoginItem::registerItem() {
    if (!entry_)
        throw std::runtime_error("this copy's path can't be written in an autostart entry");
    replaceAtomically(file_, *entry_);
}

void AutostartLoginItem::unregisterItem() {
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
        failWithErrno(errno, "cannot remove " + file_.string());
}

fs::path AutostartLoginItem::configHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        if (const passwd* entry = getpwuid(getuid()))
            home = entry->pw_dir;
    }
    if (home && home[0] == '/')
        return fs::path(home) / ".config";
    return fs::temp_directory_path() / ("pelloro-" + std::to_string(getuid()));
}

} // namespace pelloro
