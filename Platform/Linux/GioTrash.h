// The freedesktop Trash through GIO: the home folder's Trash for items on the home folder's file system,
// the file system's own trash folder otherwise (as file managers do). GIO refuses rather than deletes
// when an item's file system has no usable trash folder.
//
// Threading: any thread.
#pragma once

#include "Platform/Trash.h"

namespace pelloro {

class GioTrash final : public Trash {
public:
    void trash(const std::filesystem::path& path) override;
};

} // namespace pelloro
