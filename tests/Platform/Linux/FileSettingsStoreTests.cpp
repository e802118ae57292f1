/*
 * Tests a settings store that keeps its values as one JSON object in a file, using a fresh
 * temporary folder for each file test. Most of these tests plant bytes or set values, then open a
 * second store on the same path or parse the file directly, so that what reached the disk is
 * judged apart from what the first store remembers. Files that cannot be used must end up beside
 * the original name with ".corrupt" added, and an error must be logged. The typed reads run on a
 * fake store instead, and the default path is worked out from plain strings.
 */
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeSettingsStore.h"
#include "Platform/Linux/FileSettingsStore.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace pelloro {
namespace {

// Stands for a structured setting. The JSON library finds the two functions below by
// argument-dependent lookup, so they must stay in the same namespace as this type.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
void to_json(nlohmann::json& j, const Point& p) {
    j = {{"x", p.x}, {"y", p.y}};
}
void from_json(const nlohmann::json& j, Point& p) {
    // at() throws on a missing key and get_to() on a value that is not a number, so a damaged
    // object cannot turn into a half-filled Point.
    j.at("x").get_to(p.x);
    j.at("y").get_to(p.y);
}

// Reads in binary so that invalid bytes compare exactly. A file that cannot be opened gives an
// empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a store opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file in the store's folder, to see that no temporary file was left behind.
std::vector<std::string> folderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

class FileSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pelloro-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Neither parent folder exists yet, so a store's first save has to create them.
        file = root / "config" / "pelloro" / "defaults.json";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
    std::filesystem::path file;
};

TEST_F(FileSettingsStoreTest, ValuesSurviveANewStoreAndTheFolderIsMadeWhenMissing) {
    {
        // The inner scope ends this store before the next one opens, so the values checked below
        // come from the file.
        FileSettingsStore store(file);
        EXPECT_EQ(store.get<bool>("firstRunDone"), std::nullopt);
        store.set("firstRunDone", true);
        store.set("install", std::string("3f2b9c1e-0000-4000-8000-000000000001"));
        store.set("pageZoom", 1.1);
        store.set("shortcut", Point{46, 4352});
        store.set("gone", 5);
        store.remove("gone");
    }
    FileSettingsStore again(file);
    EXPECT_EQ(again.get<bool>("firstRunDone"), true);
    EXPECT_EQ(again.get<std::string>("install"), "3f2b9c1e-0000-4000-8000-000000000001");
    EXPECT_EQ(again.get<double>("pageZoom"), 1.1);
    EXPECT_EQ(again.get<Point>("shortcut"), (Point{46, 4352}));
    EXPECT_EQ(again.value("gone"), std::nullopt);
    EXPECT_EQ(folderContents(file.parent_path()), std::vector<std::string>{"defaults.json"});
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file is private to the user";
}

TEST_F(FileSettingsStoreTest, AValueOfTheWrongTypeReadsAsMissingAndTheNextWriteKeepsEveryKey) {
    // A text where a flag is read, a flag where a number is read, and a shortcut whose x is text
    // and whose y is missing.
    writeFile(file, R"({"firstRunDone": "yes", "pageZoom": true, "showInMenuBar": false,
                        "shortcut": {"x": "46"}, "count": 3, "later": [1, {"deep": null}]})");
    FileSettingsStore store(file);
    EXPECT_EQ(store.get<bool>("firstRunDone"), std::nullopt);
    EXPECT_EQ(store.get<double>("pageZoom"), std::nullopt);
    EXPECT_EQ(store.get<Point>("shortcut"), std::nullopt);
    EXPECT_EQ(store.get<bool>("showInMenuBar"), false);

    // Replaces the mistyped pageZoom only. Values that could not be read as the requested type
    // must still be written back as they were.
    store.set("pageZoom", 1.2);
    const auto saved = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(saved["firstRunDone"], "yes");
    EXPECT_EQ(saved["showInMenuBar"], false);
    EXPECT_EQ(saved["shortcut"], (nlohmann::json{{"x", "46"}}));
    EXPECT_EQ(saved["count"], 3);
    EXPECT_EQ(saved["later"], nlohmann::json::parse(R"([1, {"deep": null}])"));
    EXPECT_EQ(saved["pageZoom"], 1.2);
}

class CorruptSettingsFile : public FileSettingsStoreTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(CorruptSettingsFile, StartsEmptyKeepsTheOldFileAsideAndWritesAFreshOne) {
    writeFile(file, GetParam());
    // Installed before the store is built, so that a message logged while loading is caught.
    auto log = CapturingLogSink::install();
    FileSettingsStore store(file);
    EXPECT_EQ(store.value("firstRunDone"), std::nullopt);
    EXPECT_TRUE(log->contains(LogLevel::error, "app", "not a JSON object"));

    store.set("firstRunDone", true);
    EXPECT_EQ(nlohmann::json::parse(readFile(file)), (nlohmann::json{{"firstRunDone", true}}));
    auto aside = file;
    // += adds to the file name itself, giving defaults.json.corrupt, where /= would name an entry
    // inside a folder.
    aside += ".corrupt";
    EXPECT_EQ(readFile(aside), GetParam());
}

// Covers an empty file, JSON cut short, a trailing comma, valid JSON that is no object, invalid
// UTF-8 outside and inside a string, nesting deep enough to threaten a recursive parser's stack,
// and text after a complete object.
INSTANTIATE_TEST_SUITE_P(Contents, CorruptSettingsFile,
                         ::testing::Values(std::string(), std::string("{\"firstRunDone\": true"),
                                           std::string("{\"a\": 1,}"), std::string("[true]"),
                                           std::string("42"), std::string("\xff\xfe{}"),
                                           std::string("{\"a\": \"\xc3\"}"), std::string(100'000, '['),
                                           std::string("{\"a\": 1} trailing")));

// Whatever stands in the file's place that is no settings file of ours is set aside like a corrupt
// file: the start never waits on it and the next save writes a fresh file.
TEST_F(FileSettingsStoreTest, AnythingButASmallShallowFileIsSetAsideAndReadsAsEmpty) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* reason;
    };
    // The object is one level and the arrays are the rest: nested(3) gives {"a": [[]]}.
    const auto nested = [](std::size_t depth) {
        return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    // Opening a pipe for reading normally blocks until a writer comes, so a plain open would hang
    // here. In the large case the text alone is as long as the limit, and the braces, key and
    // quotes push the file past it.
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "not a file"},
        {"a folder", [&] { std::filesystem::create_directories(file / "inside"); }, "not a file"},
        {"too large",
         [&] { writeFile(file, "{\"a\": \"" + std::string(FileSettingsStore::largestFile, 'x') + "\"}"); },
         "larger than"},
        {"too deep", [&] { writeFile(file, nested(FileSettingsStore::deepestValue + 1)); }, "nested deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case, whose .corrupt entry would otherwise satisfy the check below.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(file.parent_path());
        c.plant();
        auto log = CapturingLogSink::install();
        FileSettingsStore store(file);
        EXPECT_EQ(store.value("a"), std::nullopt);
        EXPECT_TRUE(log->contains(LogLevel::error, "app", c.reason));
        auto aside = file;
        aside += ".corrupt";
        // Looks only at the entry's own status and does not open it, so it works for a pipe and a
        // folder as well as a file.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));

        store.set("firstRunDone", true);
        EXPECT_EQ(FileSettingsStore(file).get<bool>("firstRunDone"), true);
    }

    // As deep as allowed is kept.
    std::filesystem::remove_all(root);
    writeFile(file, nested(FileSettingsStore::deepestValue));
    EXPECT_TRUE(FileSettingsStore(file).value("a"));
}

// A save is about as large as the values, however deeply they nest: indentation that grows with the
// depth once made a small file be rewritten many times its size on every change.
TEST_F(FileSettingsStoreTest, SavesAreCompact) {
    const std::size_t depth = FileSettingsStore::deepestValue - 1;
    std::string deep = std::string(depth - 1, '[');
    // The 4000 numbers and 3999 commas take 7999 bytes. Indented, each number would have its own
    // line with the whole depth in front of it.
    for (int i = 0; i < 4000; ++i)
        deep += i ? ",1" : "1";
    deep += std::string(depth - 1, ']');
    writeFile(file, "{\"deep\":" + deep + "}");
    const auto before = std::filesystem::file_size(file);

    FileSettingsStore store(file);
    store.set("firstRunDone", true);
    // The new entry needs about 20 bytes, "firstRunDone":true and a comma, so 64 leaves a little
    // slack but no room for indentation.
    EXPECT_LT(std::filesystem::file_size(file), before + 64);
    EXPECT_EQ(FileSettingsStore(file).value("deep"), nlohmann::json::parse(deep));
}

TEST_F(FileSettingsStoreTest, TypedReadsTakeOnlyValuesThatFitTheType) {
    // huge is the largest unsigned 64-bit value: it fits std::uint64_t, is too big for
    // std::int64_t, and a bare cast to std::uint8_t would wrap it to 255.
    FakeSettingsStore store(nlohmann::json::parse(R"({
        "whole": 7, "negative": -1, "fraction": 1.5, "huge": 18446744073709551615,
        "text": "7", "flag": true, "nothing": null})"));
    EXPECT_EQ(store.get<int>("whole"), 7);
    EXPECT_EQ(store.get<double>("whole"), 7.0) << "any number reads as a double";
    EXPECT_EQ(store.get<int>("fraction"), std::nullopt) << "no silent truncation";
    EXPECT_EQ(store.get<double>("fraction"), 1.5);
    EXPECT_EQ(store.get<unsigned>("negative"), std::nullopt);
    EXPECT_EQ(store.get<std::int64_t>("negative"), -1);
    EXPECT_EQ(store.get<std::int64_t>("huge"), std::nullopt);
    EXPECT_EQ(store.get<std::uint64_t>("huge"), 18446744073709551615u);
    EXPECT_EQ(store.get<std::int8_t>("whole"), 7);
    EXPECT_EQ(store.get<std::uint8_t>("huge"), std::nullopt);
    EXPECT_EQ(store.get<int>("text"), std::nullopt);
    EXPECT_EQ(store.get<bool>("whole"), std::nullopt);
    EXPECT_EQ(store.get<std::string>("flag"), std::nullopt);
    EXPECT_EQ(store.get<bool>("nothing"), std::nullopt);
    // Null counts as missing for a bool, but a caller asking for raw JSON gets the null itself, in
    // an optional that is not empty.
    EXPECT_EQ(store.get<nlohmann::json>("nothing"), nlohmann::json());
    EXPECT_EQ(store.get<std::vector<int>>("text"), std::nullopt);
}

TEST_F(FileSettingsStoreTest, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    FileSettingsStore store(file);
    store.set("install", std::string("kept"));
    const auto before = readFile(file);

    // A file size limit makes the write fail half-way, as a full disk would; it applies to root too.
    auto log = CapturingLogSink::install();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. With the hard limit unchanged, the process may raise it
    // again without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    store.set("big", std::string(10'000, 'x'));
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves need to write to files.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_TRUE(log->contains(LogLevel::error, "app", "settings not saved"));
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(folderContents(file.parent_path()), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(store.get<std::string>("big"), std::string(10'000, 'x')) << "kept in memory";

    // Saving one small value must also write big, which so far exists only in the store's memory.
    store.set("after", 1);
    FileSettingsStore again(file);
    EXPECT_EQ(again.get<std::string>("install"), "kept");
    EXPECT_EQ(again.get<std::string>("big"), std::string(10'000, 'x')) << "saved with the next change";
    EXPECT_EQ(again.get<int>("after"), 1);
}

TEST_F(FileSettingsStoreTest, TextThatIsNotUtf8IsSavedWithReplacementsInsteadOfFailing) {
    FileSettingsStore store(file);
    // The byte E9 opens a three-byte UTF-8 sequence that never follows, so it is saved as U+FFFD,
    // the bytes EF BF BD.
    store.set("name", std::string("caf\xe9"));
    FileSettingsStore again(file);
    EXPECT_EQ(again.get<std::string>("name"), "caf\xef\xbf\xbd");
}

TEST_F(FileSettingsStoreTest, ReadsAndWritesFromManyThreadsAtOnce) {
    FileSettingsStore store(file);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run. The store is
    // shared by reference and outlives them thanks to the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Each thread writes its own key and reads its neighbour's, with thread 3 reading
                // thread 0's. What is read depends on timing, so it is discarded.
                store.set("thread" + std::to_string(t), i);
                (void)store.get<int>("thread" + std::to_string((t + 1) % 4));
            }
        });
    for (auto& thread : threads)
        thread.join();
    FileSettingsStore again(file);
    // The last i is 24. If one thread's save dropped another's newer value, a smaller number or
    // none would be found here.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(again.get<int>("thread" + std::to_string(t)), 24);
}

// Plain pointers, so that a null variable can be told from an empty one.
struct PathCase {
    const char* xdgConfigHome;
    const char* home;
    const char* expected;
};

class DefaultSettingsFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(DefaultSettingsFile, FollowsTheBaseDirectoryRules) {
    EXPECT_EQ(FileSettingsStore::defaultFile(GetParam().xdgConfigHome, GetParam().home),
              std::filesystem::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DefaultSettingsFile,
    ::testing::Values(PathCase{"/x/config", "/home/a", "/x/config/pelloro/defaults.json"},
                      PathCase{nullptr, "/home/a", "/home/a/.config/pelloro/defaults.json"},
                      PathCase{"", "/home/a", "/home/a/.config/pelloro/defaults.json"},
                      PathCase{"relative/config", "/home/a", "/home/a/.config/pelloro/defaults.json"}));

} // namespace
} // namespace pelloro
