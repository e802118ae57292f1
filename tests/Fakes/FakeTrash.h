// A Trash in a folder the test owns: trashed items are moved there (so the test sees them gone from
// their place and can look inside), and items the test names fail to be trashed.
//
//   FakeTrash trash(temp.path() / "Trash");
//   trash.refuse(app, "Permission denied");
//   ...
//   EXPECT_EQ(trash.trashed(), std::vector<std::filesystem::path>{oldCopy});
//
// Threading: any thread, as background work calls it.
#pragma once

#include "Platform/Trash.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pelloro {

class FakeTrash final : public Trash {
public:
    // Items go into `folder`, which is made when missing; it must be on the items' file system.
    explicit FakeTrash(std::filesystem::path folder);

    void trash(const std::filesystem::path& path) override;

    // From now on trashing `path` fails with `message` and leaves it in place.
    void refuse(const std::filesystem::path& path, std::string message);

    // The original paths of the trashed items, in order.
    std::vector<std::filesystem::path> trashed() const;
    // Where the `index`th trashed item now lies.
    std::filesystem::path storedAt(std::size_t index) const;

private:
    mutable std::mutex mutex_;
    std::filesystem::path folder_;
    std::map<std::filesystem::path, std::string> refusals_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> items_;
};

} // namespace pelloro
