/*
 * Builds zip archives for tests through libarchive, from a hand-written list of entries or from a
 * folder on disk. A folder is first turned into a sorted list, extra entries are put behind it,
 * and the list is then written in order. Names, modes and link targets are passed to libarchive as
 * given, so a test can describe an archive that no ordinary folder would produce. A libarchive
 * failure caught by `check` becomes a std::runtime_error.
 */
#include "Fakes/TestArchives.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace pelloro::TestArchives {

namespace fs = std::filesystem;

namespace {

// Freeing also closes an archive that is still open, so a throw halfway through `writeZip`
// releases the writer too.
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// ARCHIVE_WARN throws here as well, so a caller that accepts warnings must filter them out first.
// libarchive may have no message, hence the "?".
void check(archive* a, int status, const std::string& what) {
    if (status != ARCHIVE_OK)
        throw std::runtime_error(what + ": " + (archive_error_string(a) ? archive_error_string(a) : "?"));
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

void writeZip(const fs::path& zip, const std::vector<Entry>& entries) {
    std::unique_ptr<archive, WriteFree> writer(archive_write_new());
    archive_write_set_format_zip(writer.get());
    // Stored, not deflated: the tests' archives are small, and big benchmark archives hold random data.
    archive_write_set_options(writer.get(), "zip:compression=store");
    check(writer.get(), archive_write_open_filename(writer.get(), zip.c_str()), "open " + zip.string());
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_perm(entry.get(), item.mode);
        // One fixed time for all entries keeps the archive independent of the clock.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (item.type) {
        case Entry::Type::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size belongs to the header, so it must be set before the header is written and
            // the data follows.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
            break;
        case Entry::Type::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case Entry::Type::link:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.target.c_str());
            break;
        case Entry::Type::hardLink:
            // libarchive has no file type for hard links: the entry is a regular file that also
            // names its target.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), item.target.c_str());
            break;
        case Entry::Type::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        case Entry::Type::device:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            archive_entry_set_rdev(entry.get(), makedev(1, 3));
            break;
        }
        // A warning means the entry could still be written, so it does not stop the archive.
        const int status = archive_write_header(writer.get(), entry.get());
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            check(writer.get(), status, "header " + item.name);
        if (item.type == Entry::Type::file && !item.data.empty())
            archive_write_data(writer.get(), item.data.data(), item.data.size());
    }
    // Closing writes the zip's central directory. It is done by hand because the deleter would
    // drop a failure.
    check(writer.get(), archive_write_close(writer.get()), "close " + zip.string());
}

// Names are relative to the folder's parent, so "/tmp/from/Pelloro.app" yields "Pelloro.app/",
// "Pelloro.app/Contents/" and so on. Pass the folder without a trailing slash, as its `filename`
// would otherwise be empty.
std::vector<Entry> entriesOf(const fs::path& folder) {
    std::vector<Entry> entries;
    const fs::path base = folder.parent_path();
    entries.push_back({folder.filename().string() + "/", Entry::Type::folder, {}, {}, 0755});
    std::vector<fs::path> paths;
    // By default the iterator does not follow links to folders, so a link is listed but not
    // entered.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(it->path());
    // Directory order is unspecified. Sorting makes it repeatable and puts a folder before its
    // contents.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        const auto name = path.lexically_relative(base).string();
        // symlink_status describes the link itself; `status` would follow it and the link branch
        // would not be reached.
        const auto status = fs::symlink_status(path);
        // The mask keeps the set-id and sticky bits along with the permissions, so 04755 stays
        // 04755.
        const auto mode = static_cast<unsigned>(status.permissions()) & 07777;
        if (fs::is_symlink(status))
            entries.push_back({name, Entry::Type::link, {}, fs::read_symlink(path).string(), 0755});
        else if (fs::is_directory(status))
            entries.push_back({name + "/", Entry::Type::folder, {}, {}, mode});
        else
            entries.push_back({name, Entry::Type::file, readAll(path), {}, mode});
    }
    return entries;
}

void zipFolder(const fs::path& folder, const fs::path& zip, const std::vector<Entry>& extra) {
    auto entries = entriesOf(folder);
    entries.insert(entries.end(), extra.begin(), extra.end());
    writeZip(zip, entries);
}

} // namespace pelloro::TestArchives
