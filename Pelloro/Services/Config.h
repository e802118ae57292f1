// The few configuration values that many parts of the app need: the service's base address, the
// download host, the app's version, build and identifier, the installation id, the system version,
// the user-agent suffix and where the running copy's bundle lies.
//
// One `Config` is made at launch from the settings store, the running program's place and the
// environment, and handed by const reference to whoever needs it; nothing reads these values from a
// hidden global, so a test makes its own with the values it wants.
//
//   FileSettingsStore settings(FileSettingsStore::defaultFile());
//   const Config config(Config::Sources::ofThisProcess(settings));
//   API api(http, session, config, queue);
//
// Development runs point the app at the stand-in service with PELLORO_BASE and PELLORO_DOWNLOAD_HOST.
// Plain http is accepted there only for loopback hosts (127.0.0.0/8, ::1, localhost): a session cookie
// must never travel in the clear across a network. An override that is refused is logged and the
// build's value stays.
//
// On Linux, `os` is the kernel release's major.minor.patch (uname). The user agent poses as the
// browser the service's web inbox expects, on a system whose version Linux has no counterpart for, so
// its browser version takes the newest system the formula covers ("Version/26.0").
//
// Threading: the values never change after construction, so a Config may be read from any thread.
#pragma once

#include "PelloroCore/AppUpdate.h"
#include "Platform/SettingsStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

class Config {
public:
    // The development overrides, as the environment gives them.
    struct Environment {
        std::optional<std::string> base{};         // PELLORO_BASE
        std::optional<std::string> downloadHost{}; // PELLORO_DOWNLOAD_HOST

        static Environment ofThisProcess();
    };

    // Everything a Config is made from.
    struct Sources {
        SettingsStore& settings;
        // The running program's file; the bundle, when there is one, is found from it.
        std::filesystem::path executable{};
        Environment environment{};
        // The kernel release as uname gives it, such as "6.1.0-18-amd64".
        std::string kernelRelease{};

        // This process: /proc/self/exe, getenv and uname.
        static Sources ofThisProcess(SettingsStore& settings);
    };

    // Where the self-update fetches its feed and archives.
    struct DownloadHost {
        std::string scheme{"https"};
        // As it appears in an address (lower case; an IPv6 address in brackets).
        std::string host{};
        std::optional<std::uint16_t> port{};

        // What a feed's addresses are checked against.
        AppUpdate::Site site() const { return {scheme, host, port}; }
        // "https://download.pelloro.example", or with its port: "http://127.0.0.1:8081".
        std::string origin() const;

        friend bool operator==(const DownloadHost&, const DownloadHost&) = default;
    };

    explicit Config(const Sources& sources);

    // The service's base address: scheme, host and (for a development service) port, no trailing "/".
    const std::string& base() const { return base_; }
    // The host of `base`, in lower case: whose cookies a service request carries.
    const std::string& baseHost() const { return baseHost_; }
    const DownloadHost& downloadHost() const { return downloadHost_; }
    // The bundle's "version" and "build" texts, "0" when missing or not text. A copy run outside a
    // bundle (a developer's build, the tests) is the project's version with build "0".
    const std::string& version() const { return version_; }
    const std::string& build() const { return build_; }
    // The bundle's "identifier"; none when it has none or there is no bundle.
    const std::optional<std::string>& identifier() const { return identifier_; }
    // The bundle's "notice" (the copyright line About shows), as it stands even when empty; none when
    // it is missing or not text, or there is no bundle.
    const std::optional<std::string>& notice() const { return notice_; }
    // The installation id: a lower-case UUID kept under `SettingsKeys::installId` for the life of the
    // settings store.
    const std::string& install() const { return install_; }
    // The system's version as major.minor.patch, such as "6.1.0".
    const std::string& os() const { return os_; }
    // What ends every user agent the app sends: "Version/26.0 Safari/605.1.15 PelloroMac/1.4.2".
    const std::string& userAgentSuffix() const { return userAgentSuffix_; }
    // The running copy's bundle folder ("/opt/Pelloro.app"); none when not run from a bundle.
    const std::optional<std::filesystem::path>& bundle() const { return bundle_; }

    // The system major version the user agent claims on Linux: the newest the formula covers.
    static constexpr std::int64_t userAgentMajor = 26;

    // "Version/" + N + ".0 Safari/605.1.15 PelloroMac/" + version, N being `systemMajor` from 26 on and
    // `systemMajor` + 3 below that.
    static std::string userAgentSuffixFor(std::int64_t systemMajor, std::string_view version);
    // The kernel release's leading numbers as major.minor.patch: "6.1.0-18-amd64" gives "6.1.0",
    // "6.8" gives "6.8.0", anything without a leading number "0.0.0".
    static std::string osVersion(std::string_view kernelRelease);
    // The folder ending in ".app" above "Contents/MacOS/Pelloro"; none for any other place.
    static std::optional<std::filesystem::path> bundleOf(const std::filesystem::path& executable);
    // 36 characters: lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
    static bool isInstallId(std::string_view text);
    // 127.0.0.0/8, ::1 or "localhost" (any case), as an address's host is written.
    static bool isLoopbackHost(std::string_view encodedHost);

private:
    std::string base_;
    std::string baseHost_;
    DownloadHost downloadHost_;
    std::string version_{"0"};
    std::string build_{"0"};
    std::optional<std::string> identifier_;
    std::optional<std::string> notice_;
    std::string install_;
    std::string os_;
    std::string userAgentSuffix_;
    std::optional<std::filesystem::path> bundle_;
};

} // namespace pelloro
