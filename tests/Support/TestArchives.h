// Zip archives for tests of the update's unpacking: whole folders (a signed sample bundle) and
// hand-made entries that a hostile download host might send (names that climb out, links that
// leave, devices and pipes).
//
//   TestArchives::zipFolder(temp / "Pelloro.app", temp / "update.zip");
//   TestArchives::writeZip(temp / "evil.zip", {{.name = "../evil", .data = "x"}});
//
// Written with libarchive, in-process; entries keep their modes and link targets exactly as given.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelloro::TestArchives {

struct Entry {
    enum class Type { file, folder, link, fifo, device };
    std::string name;
    Type type = Type::file;
    std::string data{};   // a file's bytes
    std::string target{}; // a link's target
    unsigned mode = 0644;
    // A file's bytes deflated rather than stored, so that a few kilobytes can stand for megabytes.
    bool deflated = false;
};

void writeZip(const std::filesystem::path& zip, const std::vector<Entry>& entries);

// The entries of `folder` (named from its own name down, "Pelloro.app/Contents/..."), folders
// first, links as links, modes as they are.
std::vector<Entry> entriesOf(const std::filesystem::path& folder);

// writeZip of entriesOf(folder), plus `extra` entries after them.
void zipFolder(const std::filesystem::path& folder, const std::filesystem::path& zip,
               const std::vector<Entry>& extra = {});

} // namespace pelloro::TestArchives
