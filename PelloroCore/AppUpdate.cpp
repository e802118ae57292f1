#include "PelloroCore/AppUpdate.h"

#include "PelloroCore/Hex.h"

#include <algorithm>
#include <boost/url/url.hpp>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace pelloro::AppUpdate {
namespace {

boost::urls::url onHost(std::string_view path) {
    boost::urls::url url;
    url.set_scheme("https");
    url.set_encoded_host(host);
    url.set_encoded_path(path);
    return url;
}

std::uint16_t defaultPort(std::string_view scheme) {
    return scheme == "http" ? 80 : 443;
}

// The port an address reaches: the written one, or the scheme's own when none is written ("host:"
// writes none); none when the written one is no port (0, or beyond 65535).
std::optional<std::uint16_t> portOf(boost::urls::url_view url) {
    if (!url.has_port() || url.port().empty())
        return defaultPort(url.scheme());
    if (url.port_number() == 0)
        return std::nullopt;
    return url.port_number();
}

bool onSite(boost::urls::url_view url, const Site& site) {
    return url.has_scheme() && url.scheme() == site.scheme && url.has_authority() &&
           !url.encoded_host().empty() && url.encoded_host() == site.host &&
           portOf(url) == site.port.value_or(defaultPort(site.scheme));
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<std::string> fileProblem(std::string_view key, const UpdateFeed::File& file, const Site& site) {
    if (!onSite(file.url, site))
        return std::string(key) + " isn't on " + site.authority();
    if (file.sha256.size() != 64 || !std::all_of(file.sha256.begin(), file.sha256.end(), isHexDigit))
        return std::string(key) + " has no SHA-256";
    if (file.size < 1 || file.size > maxSize)
        return std::string(key) + " size " + std::to_string(file.size);
    return std::nullopt;
}

// Owns a file descriptor; a failure to close a file that was only read changes nothing.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "can't open " + path.string());
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() { ::close(fd_); }

    int fd() const { return fd_; }

private:
    int fd_;
};

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Half the 1 MiB the hash may hold at once. Over bytes in the page cache the read's copy costs
// about 8% beside the digest at any size from 192 KiB to 1 MiB (smaller pieces cost more in system
// calls); mapping the file would save the copy but turns a file cut short under us into a crash.
constexpr std::size_t chunkSize = 512 * 1024;

} // namespace

std::string Site::authority() const {
    return port ? host + ":" + std::to_string(*port) : host;
}

boost::urls::url feedURL() {
    return onHost("/mac/latest.json");
}

boost::urls::url downloadURL() {
    return onHost("/mac/Pelloro.dmg");
}

bool enabled(const std::optional<std::string>& bundleIdentifier) {
    return bundleIdentifier && *bundleIdentifier == bundleID;
}

std::string_view rawValue(Reason reason) {
    switch (reason) {
    case Reason::launch:
        return "launch";
    case Reason::timer:
        return "timer";
    case Reason::wake:
        return "wake";
    case Reason::asked:
        return "asked";
    }
    return "launch";
}

std::optional<std::string> problem(const UpdateFeed& feed, const Site& site) {
    if (auto zip = fileProblem("zip", feed.zip, site))
        return zip;
    if (auto dmg = fileProblem("dmg", feed.dmg, site))
        return dmg;
    if (feed.build > 0 && !feed.version.empty())
        return std::nullopt;
    return "no version";
}

bool trusted(boost::urls::url_view url, const Site& site) {
    return onSite(url, site);
}

Verdict verdict(const UpdateFeed& feed, std::int64_t build, Version os) {
    if (build >= feed.build)
        return Verdict::upToDate();
    if (os < Version::readWhole(feed.minimumSystemVersion))
        return Verdict::needsNewerSystem(feed.minimumSystemVersion);
    return Verdict::newer();
}

bool shouldCheck(Reason reason, std::optional<Date> lastChecked, Date now) {
    if (!lastChecked)
        return true;
    // In double seconds: exact for any date of this era, and no overflow for dates far apart.
    auto passed = std::chrono::duration<double>(now.time_since_epoch()).count() -
                  std::chrono::duration<double>(lastChecked->time_since_epoch()).count();
    switch (reason) {
    case Reason::launch:
    case Reason::asked:
        return true;
    case Reason::timer:
        return passed >= 21000;
    case Reason::wake:
        return passed >= double(wakeGap.count());
    }
    return false;
}

bool installBySelf(bool pageOnScreen, double idleSeconds, std::optional<bool> pageBusy) {
    return !pageOnScreen && pageBusy == false && idleSeconds >= double(idleToInstall.count());
}

std::chrono::seconds downloadTimeLimit(std::int64_t size) {
    constexpr std::chrono::seconds floor{600};
    constexpr std::int64_t slowestBytesPerSecond = 32 * 1024;
    // A feed's size is at most `maxSize`; a larger one still gets a finite bound.
    const auto bytes = std::clamp<std::int64_t>(size, 0, maxSize);
    return std::max(floor, std::chrono::seconds((bytes + slowestBytesPerSecond - 1) / slowestBytesPerSecond));
}

std::uint64_t largestUnpacked(std::int64_t size) {
    const auto bytes = static_cast<std::uint64_t>(std::clamp<std::int64_t>(size, 0, maxSize));
    return bytes * 8 + (std::uint64_t{16} << 20);
}

std::string versionText(std::string_view version, std::int64_t build) {
    return std::string(version) + " (" + std::to_string(build) + ")";
}

std::string sha256(const std::filesystem::path& of) {
    ReadOnlyFile file(of);
    ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");

    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
    for (;;) {
        auto count = ::read(file.fd(), chunk.get(), chunkSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "can't read " + of.string());
        }
        if (count == 0)
            break;
        if (EVP_DigestUpdate(context.get(), chunk.get(), std::size_t(count)) != 1)
            throw std::runtime_error("SHA-256 failed");
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex::encode({digest, length});
}

} // namespace pelloro::AppUpdate
