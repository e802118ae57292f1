/*
 * Writes zip files from a list of entries or from a folder on disk. zipFolder gathers a folder
 * with entriesOf, adds the extra entries and hands them all to writeZip, which feeds them to
 * libarchive one by one. Pipes and devices need a second pass: they go in as empty regular files,
 * and once the archive is closed setUnixModes reads it back and patches their type in the central
 * directory.
 */
#include "Support/TestArchives.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace pelloro::TestArchives {

namespace fs = std::filesystem;

namespace {

struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// ARCHIVE_WARN throws here too, so a caller that can live with a warning must filter it out first,
// as writeZip does for headers.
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

// Zip numbers are little-endian: the bytes 00 00 A4 81 give 0x81A40000. Going through unsigned
// char keeps a byte such as 0xA4 from being sign-extended over the higher ones. The caller makes
// sure that four bytes are there.
std::uint32_t read32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::size_t read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// Rewrites the Unix mode (the upper half of the external attributes) of the central directory's
// entries named in `modes`: what a reader takes for the entry's type.
void setUnixModes(const fs::path& zip, const std::vector<std::pair<std::string, unsigned>>& modes) {
    std::string bytes = readAll(zip);
    // A central directory record is this signature, further fixed fields up to 46 bytes in all,
    // then the name. The bound keeps the fixed fields read below inside the buffer.
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos && at + 46 <= bytes.size();
         at = bytes.find("PK\x01\x02", at + 4)) {
        const auto nameLength = read16(bytes, at + 28);
        const std::string name = bytes.substr(at + 46, nameLength);
        for (const auto& [wanted, mode] : modes) {
            if (name != wanted)
                continue;
            // The lower half is kept as it was. For a pipe with mode 0644 the new upper half is
            // 0x11A4, so with a lower half of 0 the loop writes the bytes 00 00 A4 11.
            const std::uint32_t attributes = (read32(bytes, at + 38) & 0xffffu) | (std::uint32_t{mode} << 16);
            for (int i = 0; i < 4; ++i)
                bytes[at + 38 + static_cast<std::size_t>(i)] =
                    static_cast<char>((attributes >> (8 * i)) & 0xff);
        }
    }
    // Bytes were replaced in place and none added, so the offsets and sizes stored in the archive
    // still hold.
    std::ofstream out(zip, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace

void writeZip(const fs::path& zip, const std::vector<Entry>& entries) {
    std::unique_ptr<archive, WriteFree> writer(archive_write_new());
    archive_write_set_format_zip(writer.get());
    // Stored, not deflated: the tests' archives are small, and big benchmark archives hold random data.
    archive_write_set_options(writer.get(), "zip:compression=store");
    check(writer.get(), archive_write_open_filename(writer.get(), zip.c_str()), "open " + zip.string());
    std::vector<std::pair<std::string, unsigned>> special;
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_perm(entry.get(), item.mode);
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (item.type) {
        case Entry::Type::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
            break;
        case Entry::Type::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case Entry::Type::link:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.target.c_str());
            break;
        case Entry::Type::fifo:
        case Entry::Type::device:
            // Zip writers refuse these; the entry goes in as a file and its type is patched below.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), 0);
            // The patch replaces the whole upper half, so the permissions go along with the type:
            // a pipe with mode 0644 is recorded as 010644.
            special.emplace_back(item.name, (item.type == Entry::Type::fifo ? S_IFIFO : S_IFCHR) | item.mode);
            break;
        }
        // Set for each entry, both ways, because the choice holds for the entries that follow:
        // without the else, a stored entry after a deflated one would be deflated as well.
        if (item.deflated)
            archive_write_zip_set_compression_deflate(writer.get());
        else
            archive_write_zip_set_compression_store(writer.get());
        const int status = archive_write_header(writer.get(), entry.get());
        // After a warning the header is still written and the entry usable; anything worse throws.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            check(writer.get(), status, "header " + item.name);
        if (item.type == Entry::Type::file && !item.data.empty())
            archive_write_data(writer.get(), item.data.data(), item.data.size());
    }
    // Closing writes the central directory, so it has to succeed before setUnixModes can find any
    // records to patch.
    check(writer.get(), archive_write_close(writer.get()), "close " + zip.string());
    if (!special.empty())
        setUnixModes(zip, special);
}

std::vector<Entry> entriesOf(const fs::path& folder) {
    std::vector<Entry> entries;
    const fs::path base = folder.parent_path();
    entries.push_back({folder.filename().string() + "/", Entry::Type::folder, {}, {}, 0755});
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(it->path());
    // Directory iteration has no set order. Sorted, the list is the same on each run, and a folder
    // comes before its contents because a path sorts ahead of those that extend it.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        const auto name = path.lexically_relative(base).string();
        // symlink_status looks at the link itself, so a link to a folder is recorded as a link;
        // the iterator above doesn't descend into one either.
        const auto status = fs::symlink_status(path);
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
