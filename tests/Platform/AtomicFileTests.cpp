// Reading a small file whole, and replacing one in a step, in a temporary folder.
#include "Platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and removes it afterwards. A constructor can't use
// ASSERT, so a folder that couldn't be made is left as an empty path, and each test checks for
// that before it touches a file.
class AtomicFileTest : public ::testing::Test {
protected:
    AtomicFileTest() {
        // mkdtemp writes the chosen name over the six X's, so it needs a string it can change.
        std::string pattern = (fs::temp_directory_path() / "pelloro-atomic-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            folder = pattern;
    }
    ~AtomicFileTest() override {
        // The overload taking an error code is used because an exception leaving a destructor
        // would end the test program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The error `read` throws, or none.
    std::optional<std::system_error> readFailure(const fs::path& file, std::uintmax_t limit) {
        try {
            AtomicFile::read(file, limit);
        } catch (const std::system_error& failure) {
            return failure;
        }
        return std::nullopt;
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, ReadsBackEveryByteThatReplaceWrote) {
    ASSERT_FALSE(folder.empty());
    const auto file = folder / "defaults.json";
    // The length is given because the text holds a zero byte, where a plain C string would end. It
    // counts seven characters of JSON, the newline, the zero and 0xff.
    const std::string bytes("{\"a\":1}\n\0\xff", 10);
    // A result that tests true is a failure, hence ASSERT_FALSE.
    ASSERT_FALSE(AtomicFile::replace(file, bytes));
    EXPECT_EQ(AtomicFile::read(file, bytes.size()), bytes) << "a file of exactly the limit is whole";
    EXPECT_EQ(AtomicFile::read(file, AtomicFile::anySize), bytes);
    // The mask leaves just the nine read, write and execute bits, which must come to 0600: the
    // owner alone may read or write.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_FALSE(AtomicFile::replace(file, ""));
    EXPECT_EQ(AtomicFile::read(file, 0), "");
}

TEST_F(AtomicFileTest, ReadFailsClearlyOnWhatIsNoSmallRegularFile) {
    ASSERT_FALSE(folder.empty());
    ASSERT_FALSE(AtomicFile::replace(folder / "big", std::string(100, 'x')));
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a read
    // that opened it in the ordinary way would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // The empty name stands for the folder itself: joining a path with "" adds a trailing slash,
    // which is why the expected text has one. The file "big" holds 100 bytes against a limit of
    // 99, so it is over by exactly one. The words after the last colon are the system's own text
    // for the code.
    const struct {
        const char* name;
        int code;
        std::string what;
    } cases[] = {
        {"missing", ENOENT, "can't read " + (folder / "missing").string() + ": No such file or directory"},
        {"", EISDIR, "can't read " + folder.string() + "/: Is a directory"},
        {"pipe", EINVAL,
         "can't read " + (folder / "pipe").string() + " (not a regular file): Invalid argument"},
        {"big", EFBIG, "can't read " + (folder / "big").string() + " (over 99 bytes): File too large"},
    };
    for (const auto& c : cases) {
        const auto failure = readFailure(folder / c.name, 99);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->code().value(), c.code) << c.name;
        EXPECT_EQ(std::string(failure->what()), c.what);
    }
}

} // namespace
} // namespace pelloro
