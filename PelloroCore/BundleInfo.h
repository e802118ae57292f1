// What a copy of the app says about itself in its bundle's Contents/Info.json: its identifier,
// version, build and notice. The running copy, the check of a downloaded version, the offline update
// check, the move and the signature check all read these facts here, so that a copy is the same
// build for every one of them.
//
//   const auto info = BundleInfo::decode(text);   // none when the text is not a JSON object
//   const auto build = info ? info->build : std::nullopt;
//
// Each fact counts only as text, exactly as the bundle writes it: a "build" written as the number 57
// is no build at all, so a copy that would run as build 0 is never taken for build 57 when it is
// checked (it would install itself again at every check).
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

struct BundleInfo {
    // The file inside a bundle folder, and the most of it anybody reads: it holds a few short texts.
    static constexpr std::string_view file = "Contents/Info.json";
    static constexpr std::size_t largestFile = 64 * 1024;

    std::optional<std::string> identifier;
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> notice;

    friend bool operator==(const BundleInfo&, const BundleInfo&) = default;

    // None when `text` is not a JSON object; a key that is missing or holds anything but text is none.
    static std::optional<BundleInfo> decode(std::string_view text);
};

} // namespace pelloro
