#include "Pelloro/Services/Config.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Services/BundleFacts.h"
#include "Pelloro/Services/RandomUuid.h"
#include "PelloroCore/Ascii.h"
#include "PelloroCore/JsonText.h"
#include "PelloroCore/ProductConfig.h"
#include "Platform/Log.h"

#include <array>
#include <boost/url/parse.hpp>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sys/utsname.h>
#include <system_error>
#include <variant>

namespace pelloro {
namespace {

// Info.json is a few lines; anything far larger is not ours and is not read into memory.

std::optional<std::string> environmentValue(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

// An address made of a scheme, a host and maybe a port, as the service's base and the download host
// are written.
struct Origin {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    bool loopback = false;

    std::string text() const {
        return scheme + "://" + host + (port ? ":" + std::to_string(*port) : std::string());
    }
};

// The origin `text` names, or why it names none. A path of "/" alone is allowed and dropped; a path,
// query, fragment or user name would not survive being an "Origin" header, so they are refused.
std::variant<Origin, std::string> readOrigin(std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed)
        return std::string("not an address");
    const auto& url = *parsed;
    const auto scheme = Ascii::lowered(url.scheme());
    if (scheme != "http" && scheme != "https")
        return std::string("not http or https");
    if (!url.has_authority() || url.encoded_host().empty())
        return std::string("no host");
    if (url.has_userinfo())
        return std::string("a user name has no place in it");
    if (url.encoded_host().find('%') != std::string_view::npos)
        return std::string("an escaped host");
    if (!url.encoded_path().empty() && url.encoded_path() != "/")
        return std::string("a path has no place in it");
    if (url.has_query() || url.has_fragment())
        return std::string("a query or fragment has no place in it");

    Origin origin{scheme, Ascii::lowered(url.encoded_host()), std::nullopt, false};
    if (url.has_port() && !url.port().empty()) {
        unsigned port = 0;
        const auto digits = url.port();
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
            return std::string("a port out of range");
        // The default port is left out, as a browser leaves it out of its own "Origin".
        if (!((scheme == "https" && port == 443) || (scheme == "http" && port == 80)))
            origin.port = static_cast<std::uint16_t>(port);
    }
    origin.loopback = Config::isLoopbackHost(origin.host);
    return origin;
}

// The build's origin, or the environment's when it names an acceptable one.
Origin chooseOrigin(std::string_view variable, std::string_view built,
                    const std::optional<std::string>& wanted, bool bareHostAllowed) {
    auto asAddress = [&](std::string_view text) {
        return bareHostAllowed && text.find("://") == std::string_view::npos ? "https://" + std::string(text)
                                                                             : std::string(text);
    };
    auto builtOrigin = readOrigin(asAddress(built));
    Origin fallback;
    if (auto* origin = std::get_if<Origin>(&builtOrigin)) {
        fallback = *origin;
    } else {
        // Only a broken build gets here; the app still starts and its requests fail visibly.
        Log::app.fault("the build's " + std::string(variable) + " setting is unusable (" +
                       std::get<std::string>(builtOrigin) + "): " + std::string(built));
        std::string text(built);
        while (text.ends_with('/'))
            text.pop_back();
        fallback = {"https", text, std::nullopt, false};
    }
    if (!wanted || wanted->empty())
        return fallback;

    auto chosen = readOrigin(asAddress(*wanted));
    if (auto* problem = std::get_if<std::string>(&chosen)) {
        Log::app.notice(std::string(variable) + " ignored: " + *problem);
        return fallback;
    }
    auto origin = std::get<Origin>(chosen);
    if (origin.scheme == "http" && !origin.loopback) {
        Log::app.notice(std::string(variable) + " ignored: plain http only for loopback hosts, not " +
                        origin.host);
        return fallback;
    }
    Log::app.notice(std::string(variable) + " in use: " + origin.text());
    return origin;
}

std::string installId(SettingsStore& settings) {
    const auto stored = SettingsKeys::installId.read(settings);
    if (stored && stored->is_string() && Config::isInstallId(stored->get<std::string>()))
        return stored->get<std::string>();
    // A damaged id is replaced rather than repaired: the service could not have registered a device
    // under it, and something other than this app wrote it.
    if (stored)
        Log::app.notice("the stored installation id is not a lower-case UUID: a new one replaces it");
    auto id = newUuid();
    SettingsKeys::installId.write(settings, id);
    return id;
}

} // namespace

Config::Environment Config::Environment::ofThisProcess() {
    return {environmentValue("PELLORO_BASE"), environmentValue("PELLORO_DOWNLOAD_HOST")};
}

Config::Sources Config::Sources::ofThisProcess(SettingsStore& settings) {
    std::error_code error;
    // /proc/self/exe names the real file even when the app was started through a link.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        executable.clear();
    std::string release;
    utsname names{};
    if (::uname(&names) == 0)
        release = names.release;
    return {settings, std::move(executable), Environment::ofThisProcess(), std::move(release)};
}

std::string Config::DownloadHost::origin() const {
    return scheme + "://" + host + (port ? ":" + std::to_string(*port) : std::string());
}

Config::Config(const Sources& sources) {
    const auto base = chooseOrigin("PELLORO_BASE", product::serviceBase, sources.environment.base, false);
    base_ = base.text();
    baseHost_ = base.host;

    const auto download =
        chooseOrigin("PELLORO_DOWNLOAD_HOST", product::downloadHost, sources.environment.downloadHost, true);
    downloadHost_ = {download.scheme, download.host, download.port};

    bundle_ = bundleOf(sources.executable);
    if (bundle_) {
        try {
            const auto info = BundleFacts::read(*bundle_);
            version_ = info.version.value_or("0");
            build_ = info.build.value_or("0");
            identifier_ = info.identifier;
            notice_ = info.notice;
        } catch (const BundleFacts::Unreadable& failure) {
            Log::app.error(std::string("no bundle information: ") + failure.what());
        }
    } else {
        version_ = std::string(product::projectVersion);
        build_ = "0";
    }

    install_ = installId(sources.settings);
    os_ = osVersion(sources.kernelRelease);
    userAgentSuffix_ = userAgentSuffixFor(userAgentMajor, version_);
}

std::string Config::userAgentSuffixFor(std::int64_t systemMajor, std::string_view version) {
    const auto n = systemMajor >= 26 ? systemMajor : systemMajor + 3;
    return "Version/" + std::to_string(n) + ".0 Safari/605.1.15 PelloroMac/" + std::string(version);
}

std::string Config::osVersion(std::string_view kernelRelease) {
    std::array<std::uint64_t, 3> numbers{};
    std::size_t at = 0;
    for (auto& number : numbers) {
        const auto* begin = kernelRelease.data() + at;
        const auto* end = kernelRelease.data() + kernelRelease.size();
        auto [stop, error] = std::from_chars(begin, end, number);
        if (stop == begin)
            break;
        if (error != std::errc())
            number = 0; // too many digits to be a version: read as none
        at = static_cast<std::size_t>(stop - kernelRelease.data());
        if (at >= kernelRelease.size() || kernelRelease[at] != '.')
            break;
        ++at;
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

std::optional<std::filesystem::path> Config::bundleOf(const std::filesystem::path& executable) {
    const auto macOS = executable.parent_path();
    const auto contents = macOS.parent_path();
    const auto bundle = contents.parent_path();
    if (executable.filename() != "Pelloro" || macOS.filename() != "MacOS" ||
        contents.filename() != "Contents" || bundle.extension() != ".app" || bundle.stem().empty())
        return std::nullopt;
    return bundle;
}

bool Config::isInstallId(std::string_view text) {
    return Uuid::isLowerCase(text);
}

bool Config::isLoopbackHost(std::string_view encodedHost) {
    const auto address = "http://" + std::string(encodedHost) + "/"; // the view below points into it
    auto parsed = boost::urls::parse_uri(address);
    // Anything that is not one host alone (a port, a user name, a path) is no loopback host.
    if (!parsed || parsed->has_userinfo() || parsed->has_port() || parsed->encoded_path() != "/" ||
        Ascii::lowered(parsed->encoded_host()) != Ascii::lowered(encodedHost))
        return false;
    switch (parsed->host_type()) {
    case boost::urls::host_type::ipv4:
        return parsed->host_ipv4_address().is_loopback();
    case boost::urls::host_type::ipv6:
        return parsed->host_ipv6_address().is_loopback();
    case boost::urls::host_type::name:
        return Ascii::lowered(parsed->encoded_host()) == "localhost";
    default:
        return false;
    }
}

} // namespace pelloro
