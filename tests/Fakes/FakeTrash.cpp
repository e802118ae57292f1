/*
 * Trashing renames the item into the folder and then records its original and stored paths; a
 * refused or missing item throws first and leaves no record.
 */
#include "Fakes/FakeTrash.h"

#include <stdexcept>

namespace pelloro {

namespace fs = std::filesystem;

FakeTrash::FakeTrash(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
}

void FakeTrash::trash(const fs::path& path) {
    std::lock_guard lock(mutex_);
    if (auto refusal = refusals_.find(path); refusal != refusals_.end())
        throw std::runtime_error(refusal->second);
    std::error_code ec;
    // Links are not followed, so a dangling symlink counts as present and can be trashed.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found)
        throw std::runtime_error("No such file or directory: " + path.string());
    // The count keeps names apart: two items called a.txt, trashed first and second, become
    // 0-a.txt and 1-a.txt.
    const fs::path stored = folder_ / (std::to_string(items_.size()) + "-" + path.filename().string());
    fs::rename(path, stored);
    // Reached only when the rename did not throw.
    items_.emplace_back(path, stored);
}

void FakeTrash::refuse(const fs::path& path, std::string message) {
    std::lock_guard lock(mutex_);
    refusals_[path] = std::move(message);
}

std::vector<fs::path> FakeTrash::trashed() const {
    std::lock_guard lock(mutex_);
    std::vector<fs::path> paths;
    for (const auto& item : items_)
        paths.push_back(item.first);
    return paths;
}

fs::path FakeTrash::storedAt(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return items_.at(index).second;
}

} // namespace pelloro
