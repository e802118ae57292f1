// The rules and constants of the self-update: where the feed and the manual download live, whether a
// feed is sound, whether it is newer than the running copy, when a check is due, when an update may
// install itself, how a version is shown, and the SHA-256 of a downloaded file.
//
// Everything here is pure, except `sha256`, which reads the file it is given; the self-update calls
// that one on a worker thread and the rest on the main thread.
//
//   if (auto problem = AppUpdate::problem(feed)) fail(*problem);
//   auto verdict = AppUpdate::verdict(feed, Version::number(build), Version::read(os));
//   if (verdict.kind == AppUpdate::Verdict::Kind::newer) download(feed.zip);
#pragma once

#include "PelloroCore/InternetDate.h"
#include "PelloroCore/ProductConfig.h"
#include "PelloroCore/UpdateFeed.h"
#include "PelloroCore/Version.h"

#include <boost/url/url_view.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro::AppUpdate {

// The download host's name and the code-signing team are settings of the build.
inline constexpr std::string_view host = product::downloadHost;
inline constexpr std::string_view team = product::team;
// Fixed, unlike the build setting: a copy with any other identifier is a test build and never
// updates itself.
inline constexpr std::string_view bundleID = "com.pelloro.mac";

inline constexpr std::chrono::seconds firstCheckAfter{60};
inline constexpr std::chrono::seconds every{21600};
inline constexpr std::chrono::seconds wakeGap{3600};
inline constexpr std::chrono::seconds idleToInstall{600};
inline constexpr std::chrono::seconds installCheckEvery{300};
inline constexpr std::int64_t maxSize = 314572800; // 300 MiB

// https://host/mac/latest.json
boost::urls::url feedURL();
// https://host/mac/Pelloro.dmg: the latest version for the user to download and install by hand,
// under the name the feed's `dmg` gives it.
boost::urls::url downloadURL();

// Whether a copy updates itself: its bundle identifier is exactly the released app's.
bool enabled(const std::optional<std::string>& bundleIdentifier);

// Why a check runs; the raw value is what update reports carry as their "moment".
enum class Reason { launch, timer, wake, asked };
std::string_view rawValue(Reason reason);

struct Verdict {
    enum class Kind { needsNewerSystem, upToDate, newer };

    Kind kind = Kind::upToDate;
    std::string minimumSystemVersion; // only for needsNewerSystem: the feed's text, unchanged

    static Verdict needsNewerSystem(std::string version) {
        return {Kind::needsNewerSystem, std::move(version)};
    }
    static Verdict upToDate() { return {Kind::upToDate, {}}; }
    static Verdict newer() { return {Kind::newer, {}}; }

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// Where feeds and files must come from. A release uses https on `host`; a development run with its
// own download host passes that (the configuration allows plain http only for loopback). No port is
// the scheme's own (443, 80), and an address must use the site's exactly, written or not.
struct Site {
    std::string scheme{"https"};
    std::string host{AppUpdate::host};
    std::optional<std::uint16_t> port{};

    // "download.example", or with its port "127.0.0.1:8081".
    std::string authority() const;
};

// None for a sound feed, else the first problem: "zip isn't on download.example",
// "dmg has no SHA-256", "zip size 0", "no version".
std::optional<std::string> problem(const UpdateFeed& feed, const Site& site = {});

// The scheme is https (exactly) and the percent-encoded host is `host` (exactly).
bool trusted(boost::urls::url_view url, const Site& site = {});

// upToDate when the running build is at least the feed's; else needsNewerSystem when the running
// system is older than the feed's minimum (read by `Version::readWhole`: "14.6beta" is 14.0.0); else
// newer.
Verdict verdict(const UpdateFeed& feed, std::int64_t build, Version os);

// A check is always due when none ran yet, at launch and when asked; on the timer after 21000
// seconds (a little less than `every`, so a timer that fires early still checks) and on wake after
// `wakeGap`.
bool shouldCheck(Reason reason, std::optional<Date> lastChecked, Date now);

// Only when the inbox is off screen, the user has been idle for `idleToInstall` and the page said
// it is not busy; a page that could not be asked never allows it.
bool installBySelf(bool pageOnScreen, double idleSeconds, std::optional<bool> pageBusy);

// The longest a download of `size` bytes may take from start to end: 10 minutes, or the time the
// size takes at 32 KiB a second when that is longer. A host that sends a byte now and then stays within
// any time-out between bytes; this bounds the whole.
std::chrono::seconds downloadTimeLimit(std::int64_t size);

// What an update's archive may unpack to: eight times the size its feed announced and 16 MiB more (a
// bundle's files shrink far less in a zip), in at most `mostEntries` entries (a bundle has dozens).
// Anything beyond is refused before it is written, so a small archive cannot fill the disk before
// its signature is looked at.
std::uint64_t largestUnpacked(std::int64_t size);
inline constexpr std::size_t mostEntries = 10000;

// "2.1 (42)"
std::string versionText(std::string_view version, std::int64_t build);

// The file's SHA-256 as 64 lower-case hexadecimal digits, read in pieces so that an archive of any
// size hashes in constant memory. Throws std::system_error when the file cannot be opened or read.
std::string sha256(const std::filesystem::path& of);

} // namespace pelloro::AppUpdate
