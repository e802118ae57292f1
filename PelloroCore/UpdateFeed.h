// The update feed: the latest version the download host offers, with its archive and the file offered
// for a manual download.
//
// The self-update downloads the feed, decodes it here and judges it with AppUpdate::problem before
// anything else; the offline update check reads a feed file the same way. The feed is outside input:
// decoding checks every key and type and throws UpdateFeed::DecodeError, whose text becomes the
// feed error that the self-update reports.
//
//   UpdateFeed feed = UpdateFeed::decode(body);
//   if (auto problem = AppUpdate::problem(feed)) ...
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelloro {

struct UpdateFeed {
    // One downloadable file: where it is, its size in bytes, its SHA-256 as 64 hexadecimal digits.
    struct File {
        boost::urls::url url;
        std::int64_t size = 0;
        std::string sha256;

        friend bool operator==(const File&, const File&) = default;
    };

    // What is wrong and where ("zip.size: not an integer").
    class DecodeError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    std::string version;              // shown to users, "1.4"
    std::int64_t build = 0;           // newer when greater than the running build
    std::string minimumSystemVersion; // dotted, trailing parts may be left out
    File zip;                         // what the self-update installs
    File dmg;                         // for a manual download only

    friend bool operator==(const UpdateFeed&, const UpdateFeed&) = default;

    // Every key is required and must have its type; unknown keys are ignored.
    static UpdateFeed decode(std::string_view data);
};

} // namespace pelloro
