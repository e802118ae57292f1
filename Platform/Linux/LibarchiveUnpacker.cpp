/*
 * Unpacks a zip into an existing folder, throwing `ArchiveError` for entries that would leave it,
 * special files, hard links and archives past the entry or byte limit. `unpack` passes entries one
 * by one from a libarchive reader to a disk writer: it judges the header, rewrites path,
 * permissions and owner, then copies the data. Links are judged by their text before they are
 * written and again on the finished tree. Nothing here removes what was already written when it
 * throws, so the folder may then hold part of the archive.
 */
#include "Platform/Linux/LibarchiveUnpacker.h"

#include "PelloroCore/Hex.h"
#include "Platform/Linux/Ownership.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

using Reader = Owned<archive, archive_read_free>;
using Writer = Owned<archive, archive_write_free>;

// Big reads: the archive is usually one large file on a local disk.
constexpr std::size_t readBlock = 1024 * 1024;

// A name as it may appear in a message: printable ASCII kept, anything else escaped.
std::string shown(std::string_view text) {
    std::string out;
    // At most 300 bytes of the input are shown, which bounds the message. Escaping goes byte by
    // byte, so a tab becomes `\x09` and a UTF-8 letter becomes several escapes.
    for (unsigned char c : text.substr(0, 300)) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + Hex::encode({&c, 1});
        }
    }
    return out;
}

std::string libarchiveError(archive* a) {
    // libarchive returns null when it has recorded no error text, and a string must not be built
    // from null.
    const char* text = archive_error_string(a);
    return text ? shown(text) : "unknown error";
}

// The entry's path split into its parts, "." parts dropped; none when it is absolute or has "..".
std::optional<std::vector<std::string>> confinedParts(std::string_view name) {
    if (name.starts_with('/'))
        return std::nullopt;
    // "a//./b/" gives {"a", "b"}, while "./" gives an empty list, which differs from none. A ".."
    // refuses the name even where it would cancel out, as in "a/../b".
    std::vector<std::string> parts;
    while (!name.empty()) {
        const auto slash = name.find('/');
        const auto part = name.substr(0, slash);
        name = slash == name.npos ? std::string_view{} : name.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        parts.emplace_back(part);
    }
    return parts;
}

// Whether a link in the folder `parentDepth` levels deep, with this target, stays inside by its text.
// Links through other links are judged again after unpacking, on the real tree.
bool targetStaysInside(std::string_view target, std::size_t parentDepth) {
    if (target.empty() || target.starts_with('/'))
        return false;
    // Signed, so that a step above the root shows as -1 instead of wrapping. From depth 2,
    // "../../x" runs 1, 0, 1 and passes; "../../../x" reaches -1 and is refused at once, whatever
    // follows.
    long depth = static_cast<long>(parentDepth);
    while (!target.empty()) {
        const auto slash = target.find('/');
        const auto part = target.substr(0, slash);
        target = slash == target.npos ? std::string_view{} : target.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0)
            return false;
    }
    return true;
}

bool inside(const fs::path& root, const fs::path& path) {
    // Compares whole path components, so "/tmp/app2" is not inside "/tmp/app", and the root counts
    // as inside itself. Both paths must already be resolved, since a ".." would be compared as
    // plain text.
    auto [rootEnd, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

// A link whose target passes through another link can end outside although its text stays in; the
// finished tree is resolved for real, and anything that leaves refuses the archive.
void checkLinksResolveInside(const fs::path& root, const std::vector<fs::path>& links) {
    for (const auto& link : links) {
        std::error_code error;
        const fs::path target = fs::read_symlink(link, error);
        if (error)
            throw ArchiveError("a link can't be read: " + shown(link.lexically_relative(root).string()));
        // A relative target starts from the link's own folder. With `s` -> "." at the root, `t` ->
        // "s/.." passes the text check (depth 1, then 0) but resolves to the root's parent and is
        // refused here. The weak form accepts a target that doesn't exist, so a dangling link
        // passes if it points inside; a loop of links is an error.
        const fs::path resolved = fs::weakly_canonical(link.parent_path() / target, error);
        if (error || !inside(root, resolved))
            throw ArchiveError(
                "a link leads out of the folder: " + shown(link.lexically_relative(root).string()) + " -> " +
                shown(target.string()));
    }
}

// A small archive can unpack to far more than it holds; past its limit an archive is no app bundle
// but an attempt to fill the disk.
ArchiveError tooLarge(std::uint64_t limit) {
    return ArchiveError("the zip unpacks to more than " + std::to_string(limit) + " bytes");
}

void copyData(archive* reader, archive* writer, const std::string& name, std::uint64_t& unpacked,
              std::uint64_t limit) {
    for (;;) {
        const void* buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &buffer, &size, &offset);
        if (status == ARCHIVE_EOF)
            return;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw ArchiveError("the zip can't be read at " + shown(name) + ": " + libarchiveError(reader));
        // `unpacked` is the running total over all entries and never exceeds `limit`, so the
        // subtraction can't wrap as a sum could. With a limit of 100 and 90 unpacked, a block of
        // 20 is refused before it is written.
        if (size > limit - unpacked)
            throw tooLarge(limit);
        unpacked += size;
        if (archive_write_data_block(writer, buffer, size, offset) != ARCHIVE_OK)
            throw ArchiveError("can't unpack " + shown(name) + ": " + libarchiveError(writer));
    }
}

} // namespace

void LibarchiveUnpacker::unpack(const std::filesystem::path& archivePath, const std::filesystem::path& into,
                                const ArchiveLimits& limits) const {
    std::error_code error;
    // libarchive refuses to write through any link on the way, the folder's own path included.
    const fs::path root = fs::canonical(into, error);
    // The folder must exist already, because `canonical` fails otherwise. The resolved root is
    // also what `inside` needs for its comparison.
    if (error || !fs::is_directory(root, error))
        throw ArchiveError("the folder to unpack into can't be used: " + shown(into.string()));

    Reader reader(archive_read_new());
    Writer writer(archive_write_disk_new());
    if (!reader || !writer)
        throw ArchiveError("libarchive is out of memory");
    archive_read_support_format_zip(reader.get());
    // With the permission flag the modes set below apply exactly, without the umask. Restoring
    // owners is not asked for, so files belong to the user running this.
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                          ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), readBlock) != ARCHIVE_OK)
        throw ArchiveError("the zip can't be read: " + libarchiveError(reader.get()));

    std::vector<fs::path> links;
    std::uint64_t unpacked = 0;
    std::size_t count = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw ArchiveError("the zip can't be read: " + libarchiveError(reader.get()));
        // Counted before the name is looked at, so entries skipped as the folder itself count
        // towards the limit too.
        if (++count > limits.entries)
            throw ArchiveError("the zip holds more than " + std::to_string(limits.entries) + " entries");
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        const auto parts = confinedParts(name);
        if (!parts)
            throw ArchiveError("an entry leaves the folder: " + shown(name));
        if (parts->empty())
            continue; // the folder itself ("./")
        // Checked apart from the file type, because a hard link can report itself as a regular
        // file.
        if (archive_entry_hardlink(entry))
            throw ArchiveError("a hard link isn't allowed: " + shown(name));

        fs::path target = root;
        for (const auto& part : *parts)
            target /= part;
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFREG) {
            // Refuses early on the declared size, which a zip may leave out; `copyData` still
            // counts the actual bytes. The sign is checked before the cast, as a negative size
            // would turn into a huge one.
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0 &&
                static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.bytes - unpacked)
                throw tooLarge(limits.bytes);
            // Only whether someone may execute the file survives: 0700 and 04755 both become 0755,
            // and 0600 becomes 0644.
            const bool executable = (archive_entry_perm(entry) & 0111) != 0;
            archive_entry_set_perm(entry, executable ? 0755 : 0644);
        } else if (type == AE_IFDIR) {
            archive_entry_set_perm(entry, 0755);
        } else if (type == AE_IFLNK) {
            const char* linkTarget = archive_entry_symlink(entry);
            // `parts` has at least one element here, so the subtraction can't wrap; for
            // "App/lib/x" the link's folder is 2 deep.
            if (!linkTarget || !targetStaysInside(linkTarget, parts->size() - 1))
                throw ArchiveError("a link leads out of the folder: " + shown(name) + " -> " +
                                   shown(linkTarget ? linkTarget : ""));
            links.push_back(target);
        } else {
            throw ArchiveError("a device, pipe or socket isn't allowed: " + shown(name));
        }
        // The writer gets the path rebuilt from the checked parts, not the archive's spelling.
        // `name` had to be a copy, since this replaces the string `rawName` points to.
        archive_entry_set_pathname(entry, target.c_str());
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);

        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            throw ArchiveError("can't unpack " + shown(name) + ": " + libarchiveError(writer.get()));
        if (type == AE_IFREG)
            copyData(reader.get(), writer.get(), name, unpacked, limits.bytes);
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw ArchiveError("can't unpack " + shown(name) + ": " + libarchiveError(writer.get()));
    }
    // Closing applies the folder permissions and times libarchive puts off until the end. It is
    // done explicitly because a failure while the `Writer` is being destroyed could not be
    // reported.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw ArchiveError("can't finish unpacking: " + libarchiveError(writer.get()));
    // Runs last, because a link may point at or through an entry that comes later in the zip.
    checkLinksResolveInside(root, links);
}

} // namespace pelloro
