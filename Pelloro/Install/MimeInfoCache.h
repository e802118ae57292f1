// The user's mimeinfo.cache, the index of handlers by type that GIO and xdg-mime read for a folder of
// desktop entries instead of the entries' own `MimeType=` lines.
//
// update-desktop-database writes the file, but it is often not installed and nothing runs it for the
// user's own folder. The app keeps its one line current itself: its entry's id first among the handlers
// of its type, every other line and handler kept as they were.
//
//   const auto text = MimeInfoCache::withHandler(old, "x-scheme-handler/pelloro-mac",
//   "com.pelloro.mac.desktop");
//
// Plain text in, plain text out; any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelloro::MimeInfoCache {

// "mimeinfo.cache", beside the entries it indexes.
inline constexpr std::string_view fileName = "mimeinfo.cache";

// `text` (an existing cache, or empty) with `desktopId` first among the handlers of `mimeType` in its
// "[MIME Cache]" group, which is made when missing.
std::string withHandler(std::string_view text, std::string_view mimeType, std::string_view desktopId);

// `text` without `desktopId` among the handlers of `mimeType`; a line left with no handler goes.
std::string withoutHandler(std::string_view text, std::string_view mimeType, std::string_view desktopId);

} // namespace pelloro::MimeInfoCache
