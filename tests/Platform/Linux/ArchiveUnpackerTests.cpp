// The zip unpacker on real archives in temporary folders: what it writes, and every entry a hostile
// host could use to write outside the folder or plant something that isn't a plain file.
#include "Platform/Linux/LibarchiveUnpacker.h"
#include "Support/TestArchives.h"
#include "Support/TestSigning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pelloro;
namespace fs = std::filesystem;
using Entry = TestArchives::Entry;
using testing::HasSubstr;

namespace {

// The staging folder is made up front because unpacking into a missing folder is an error of its
// own, covered by the last test.
class ArchiveUnpack : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(into); }

    // Returns the ArchiveError text, or "(accepted)" when nothing was thrown; another kind of
    // exception escapes and fails the test. The staging folder isn't emptied here, so a second
    // call in one test would meet the first one's files.
    std::string refusal(const std::vector<Entry>& entries) {
        TestArchives::writeZip(zip, entries);
        try {
            LibarchiveUnpacker().unpack(zip, into);
        } catch (const ArchiveError& e) {
            return e.what();
        }
        return "(accepted)";
    }

    // A path that doesn't exist leaves the zeroed struct untouched and gives 0, which matches none
    // of the expected modes.
    unsigned mode(const fs::path& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    // Declared first because the two paths below are built from it, and destroyed last for the
    // same reason.
    TestSigning::TempFolder temp;
    fs::path zip = temp.path() / "update.zip";
    // One level down, so that a step out would land in a folder the test can see.
    fs::path into = temp.path() / "box" / "staging";
};

TEST_F(ArchiveUnpack, AWholeBundleComesOutWithItsLinkAndExecutableBit) {
    auto app = TestSigning::writeSampleBundle(temp.path() / "source");
    TestArchives::zipFolder(app, zip);
    LibarchiveUnpacker().unpack(zip, into);
    const auto out = into / "Pelloro.app";
    // Comparing the counts catches an entry that was dropped or added, which the checks by name
    // below would miss.
    EXPECT_EQ(TestArchives::entriesOf(out).size(), TestArchives::entriesOf(app).size());
    EXPECT_EQ(mode(out / "Contents/MacOS/Pelloro"), 0755u);
    EXPECT_EQ(mode(out / "Contents/Info.json"), 0644u);
    EXPECT_EQ(fs::read_symlink(out / "Contents/Resources/Current"), "icons");
}

// Files end up in one of two modes: 0755 if executable, otherwise 0644. So 04777 loses setuid and
// the write bits for others, 0666 drops to 0644, and 0600 is widened to 0644. The folder's 01777
// loses its sticky bit and becomes 0755.
TEST_F(ArchiveUnpack, ModesAreReducedToWhatABundleNeeds) {
    EXPECT_EQ(refusal({{.name = "a/run", .data = "x", .mode = 04777},
                       {.name = "a/data", .data = "y", .mode = 0666},
                       {.name = "a/secret", .data = "z", .mode = 0600},
                       {.name = "b/", .type = Entry::Type::folder, .mode = 01777}}),
              "(accepted)");
    EXPECT_EQ(mode(into / "a/run"), 0755u);
    EXPECT_EQ(mode(into / "a/data"), 0644u);
    EXPECT_EQ(mode(into / "a/secret"), 0644u);
    EXPECT_EQ(mode(into / "b"), 0755u);
}

// Climbing as far as the unpack folder is allowed, just not past it: from a/b, "../../a" goes up
// twice to the top and down again into a.
TEST_F(ArchiveUnpack, ALinkInsideIsKept) {
    EXPECT_EQ(refusal({{.name = "a/b/file", .data = "x"},
                       {.name = "a/up", .type = Entry::Type::link, .target = "b/file"},
                       {.name = "a/b/top", .type = Entry::Type::link, .target = "../../a"}}),
              "(accepted)");
    EXPECT_TRUE(fs::is_symlink(into / "a/up"));
}

// One refused archive: `what` also becomes the test's name, and `message` need only be part of the
// error text.
struct Hostile {
    const char* what;
    std::vector<Entry> entries;
    const char* message;
};

class ArchiveRefusal : public ArchiveUnpack, public testing::WithParamInterface<Hostile> {};

TEST_P(ArchiveRefusal, IsRefusedAndNothingLandsOutside) {
    const auto& hostile = GetParam();
    EXPECT_THAT(refusal(hostile.entries), HasSubstr(hostile.message)) << hostile.what;
    // symlink_status doesn't follow links, so even a dangling link left here counts as found. From
    // box/staging, "../evil" would land in box; the next check looks one folder further out.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "box" / "evil")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "evil")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("/tmp/evil-from-pelloro-test")));
}

// The link rows depend on where a link sits. "a/evil" to "../../x" reaches the top with the first
// step and leaves with the second. "d1/d2/up" resolves to the top itself, so "d1/d2/up/.." is one
// above it. "out" to "." is harmless alone, and the refusal comes when the next entry's path runs
// through it.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ArchiveRefusal,
    testing::Values(
        Hostile{"climbing name", {{.name = "../evil", .data = "x"}}, "an entry leaves the folder: ../evil"},
        Hostile{
            "climbing in the middle", {{.name = "Pelloro.app/../../evil", .data = "x"}}, "leaves the folder"},
        Hostile{"absolute name", {{.name = "/tmp/evil-from-pelloro-test", .data = "x"}}, "leaves the folder"},
        Hostile{"absolute link",
                {{.name = "evil", .type = Entry::Type::link, .target = "/etc"}},
                "a link leads out of the folder: evil -> /etc"},
        Hostile{"climbing link",
                {{.name = "a/evil", .type = Entry::Type::link, .target = "../../x"}},
                "a link leads out of the folder"},
        // Each link's text stays inside; together they lead out.
        Hostile{"link through a link",
                {{.name = "d1/d2/", .type = Entry::Type::folder},
                 {.name = "d1/d2/up", .type = Entry::Type::link, .target = "../.."},
                 {.name = "evil", .type = Entry::Type::link, .target = "d1/d2/up/.."}},
                "a link leads out of the folder: evil"},
        Hostile{"writing through a link",
                {{.name = "out", .type = Entry::Type::link, .target = "."}, {.name = "out/x", .data = "x"}},
                "can't unpack out/x"},
        Hostile{"device", {{.name = "null", .type = Entry::Type::device}}, "a device, pipe or socket"},
        Hostile{
            "same name twice", {{.name = "a", .data = "x"}, {.name = "a", .data = "y"}}, "can't unpack a"}),
    [](const testing::TestParamInfo<Hostile>& param) {
        std::string name = param.param.what;
        // Test names may not contain spaces, and the descriptions hold nothing else that needs
        // replacing.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Past its limits an archive is refused as soon as they are passed: the entry past the count is never
// made, and no more bytes land than the limit allows, whether a header announces them or not.
TEST_F(ArchiveUnpack, WhatPassesTheLimitsIsNeverWritten) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        ArchiveLimits limits;
        const char* message;
    };
    // Eleven one-byte files stay far below the byte limit, so only the count can decide: 10
    // refuses them, 11 lets them through.
    std::vector<Entry> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back({.name = "f" + std::to_string(i), .data = "x"});
    // Each file fits within 1000 bytes, but two make 1200, so the limit must apply to the running
    // total. All three make 1800, which a limit of 1800 still accepts.
    const std::vector<Entry> three = {{.name = "a", .data = std::string(600, 'a')},
                                      {.name = "b", .data = std::string(600, 'b')},
                                      {.name = "c", .data = std::string(600, 'c')}};
    const Case cases[] = {
        {"one entry too many",
         eleven,
         {.bytes = 1 << 20, .entries = 10},
         "the zip holds more than 10 entries"},
        {"as many as allowed", eleven, {.bytes = 1 << 20, .entries = 11}, ""},
        {"one large entry",
         {{.name = "big", .data = std::string(5000, 'z')}},
         {.bytes = 1000, .entries = 10},
         "the zip unpacks to more than 1000 bytes"},
        {"entries that add up",
         three,
         {.bytes = 1000, .entries = 10},
         "the zip unpacks to more than 1000 bytes"},
        {"exactly the limit", three, {.bytes = 1800, .entries = 10}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the previous case would be counted against this one's limits.
        fs::remove_all(into);
        fs::create_directories(into);
        TestArchives::writeZip(zip, c.entries);
        // Stays empty when the archive is accepted, which is what the rows with an empty message
        // expect.
        std::string message;
        try {
            LibarchiveUnpacker().unpack(zip, into, c.limits);
        } catch (const ArchiveError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        std::uint64_t bytes = 0;
        std::size_t entries = 0;
        for (const auto& entry : fs::recursive_directory_iterator(into)) {
            ++entries;
            // Only regular files have a size to add; folders and links count as entries but as no
            // bytes.
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
        }
        // Checked after a refusal too, since entries unpacked before the limit was hit may still
        // be there.
        EXPECT_LE(entries, c.limits.entries);
        EXPECT_LE(bytes, c.limits.bytes);
    }
}

// libarchive's zip reader already reads a pipe's entry as a file; what lands is never a pipe.
TEST_F(ArchiveUnpack, APipeEntryLandsAsAPlainFile) {
    EXPECT_EQ(refusal({{.name = "p", .type = Entry::Type::fifo}}), "(accepted)");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(into / "p")));
}

// The text opens with a zip entry's signature, so the first bytes alone can't settle it. A missing
// archive and a missing target folder raise the same ArchiveError, so a caller has one type to
// catch.
TEST_F(ArchiveUnpack, SomethingThatIsNotAZipIsRefused) {
    TestSigning::writeFile(zip, "PK\x03\x04 but then nothing of a zip");
    EXPECT_THROW(LibarchiveUnpacker().unpack(zip, into), ArchiveError);
    EXPECT_THROW(LibarchiveUnpacker().unpack(temp.path() / "missing.zip", into), ArchiveError);
    EXPECT_THROW(LibarchiveUnpacker().unpack(zip, temp.path() / "no-folder"), ArchiveError);
}

} // namespace
