// The file work under the move to Applications: copying a bundle folder exactly, and putting a copy in
// its place without a moment in which neither the old nor the new copy is there.
//
//   BundleCopy::copyTree(source, staging / "Pelloro.app");
//   BundleCopy::exchange(staging / "Pelloro.app", destination);  // the old copy now lies in staging
//
// A copy keeps every file's permission bits and every symbolic link as a link with the same target,
// never the file it leads to. A bundle with a link that leads out of it, or with anything but folders,
// plain files and links, is refused: such a copy could never pass the signature check, and following
// the link would copy whatever the link leads to. Set-user and set-group bits are not copied.
//
// Threading: any thread; everything blocks on the file system, so it runs in background work.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelloro::BundleCopy {

// Copies the folder `source` to `target`, which must not exist. Throws std::filesystem_error or
// std::runtime_error; what was copied before the failure stays for the caller to remove.
void copyTree(const std::filesystem::path& source, const std::filesystem::path& target);

// Swaps the items at `a` and `b` in one step (both must exist, on one file system). Where the file
// system can't swap atomically it renames through a third name in `a`'s folder and puts everything back
// when a step fails. Throws std::system_error.
void exchange(const std::filesystem::path& a, const std::filesystem::path& b);

// Renames `from` to `to`, failing (EEXIST) rather than replacing anything that is at `to`.
void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The "identifier" of the bundle folder at `bundle` (from its Contents/Info.json), none when it has none
// or is no bundle folder; a link in `bundle`'s place is no bundle folder.
std::optional<std::string> identifier(const std::filesystem::path& bundle);

} // namespace pelloro::BundleCopy
