// The update feed comes from the network: any bytes must decode or fail with the decoding error,
// and every rule must answer a feed that decodes without harm.
#include "PelloroCore/AppUpdate.h"
#include "PelloroCore/UpdateFeed.h"
#include "PelloroCore/Version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace pelloro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    UpdateFeed feed;
    try {
        feed = UpdateFeed::decode(text);
    } catch (const UpdateFeed::DecodeError&) {
        return 0;
    }

    auto problem = AppUpdate::problem(feed);
    if (problem && problem->empty())
        std::abort();
    if (!problem && (!AppUpdate::trusted(feed.zip.url) || !AppUpdate::trusted(feed.dmg.url)))
        std::abort();
    (void)AppUpdate::problem(feed, {"http", "127.0.0.1"});

    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // A version is never read as negative, and a system at exactly the minimum is never too old.
    const auto minimum = Version::readWhole(feed.minimumSystemVersion);
    if (minimum.major < 0 || minimum.minor < 0 || minimum.patch < 0)
        std::abort();
    for (std::int64_t build : {lowest, std::int64_t(0), feed.build, highest}) {
        for (const Version os : {Version{lowest, lowest, lowest}, Version{14, 5, 0},
                                 Version{highest, highest, highest}, minimum}) {
            auto verdict = AppUpdate::verdict(feed, build, os);
            if ((build >= feed.build) != (verdict.kind == AppUpdate::Verdict::Kind::upToDate))
                std::abort();
            if (verdict.kind == AppUpdate::Verdict::Kind::needsNewerSystem &&
                (verdict.minimumSystemVersion != feed.minimumSystemVersion || os == minimum))
                std::abort();
        }
    }
    (void)AppUpdate::versionText(feed.version, feed.build);
    return 0;
}
