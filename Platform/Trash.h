// The user's Trash: where the move to Applications puts the copy it replaced and the copy the user
// started, so that nothing the user had is deleted outright.
//
//   trash.trash(oldCopy);   // throws when the item can't be put in the Trash; it then stays where it was
//
// An item is a file or a folder with everything in it; a symbolic link is trashed as the link, never
// what it leads to. On Linux it is the freedesktop Trash (Platform/Linux/GioTrash.h).
//
// Threading: any thread; the call blocks on the file system, so the move calls it from background
// work. Tests use tests/Fakes/FakeTrash.h.
#pragma once

#include <filesystem>

namespace pelloro {

class Trash {
public:
    virtual ~Trash() = default;

    // Puts the item at `path` in the Trash. Throws a std::exception that says why it couldn't.
    virtual void trash(const std::filesystem::path& path) = 0;
};

} // namespace pelloro
