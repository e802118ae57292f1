// The one reader of a bundle folder's Contents/Info.json (see PelloroCore/BundleInfo.h for what counts
// as a fact). The configuration reads the running copy with it, the self-update and the offline
// update check a downloaded one, the move the copy it would replace.
//
//   const auto info = BundleFacts::read(app);  // throws BundleFacts::Unreadable
//
// Threading: any thread; blocks on one small file read.
#pragma once

#include "PelloroCore/BundleInfo.h"

#include <filesystem>
#include <stdexcept>

namespace pelloro::BundleFacts {

// Why a bundle's facts can't be read: "no bundle folder at X", "can't read X: ...", "X is not a JSON
// object".
class Unreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The facts of the bundle folder at `bundle`. A link in the folder's place is no bundle folder; a file
// over `BundleInfo::largestFile` bytes, or one that is no plain file, can't be read.
BundleInfo read(const std::filesystem::path& bundle);

} // namespace pelloro::BundleFacts
