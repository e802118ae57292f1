// The web view's website data on disk: the session cookie and the page's storage are the user's alone,
// whatever the umask the app was started with.
#include "Platform/Linux/WebKitDataStore.h"
#include "Support/GtkTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

unsigned mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(WebKitDataStore, ItsFoldersAndCookieFileAreTheUsersAloneWhateverTheUmask) {
    // WebKit's context wants GTK's display.
    if (!testing::gtkAvailable())
        GTEST_SKIP() << "no display for GTK (run under xvfb-run)";
    char pattern[] = "/tmp/pelloro-webdata-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const auto oldUmask = ::umask(0);
    struct Case {
        const char* what;
        // Left by an earlier run, open to all; none for a first run.
        bool earlierRun;
    };
    for (const auto& [what, earlierRun] :
         {Case{"a first run", false}, Case{"an earlier run's files", true}}) {
        const auto home = root / (earlierRun ? "earlier" : "first");
        const WebKitDataStore::Folders folders{home / "share" / "Pelloro" / "WebKit",
                                               home / "cache" / "Pelloro" / "WebKit"};
        if (earlierRun) {
            fs::create_directories(folders.data);
            fs::create_directories(folders.cache);
            fs::permissions(folders.data, fs::perms::all);
            fs::permissions(folders.cache, fs::perms::all);
            std::ofstream(folders.data / "cookies.sqlite") << "";
            fs::permissions(folders.data / "cookies.sqlite", fs::perms(0666));
        }
        { WebKitDataStore store(folders); }
        EXPECT_EQ(mode(folders.data), 0700u) << what;
        EXPECT_EQ(mode(folders.cache), 0700u) << what;
        EXPECT_EQ(mode(folders.data / "cookies.sqlite"), 0600u) << what;
        if (!earlierRun) {
            EXPECT_EQ(mode(folders.data.parent_path()), 0700u) << what;
            EXPECT_EQ(mode(folders.cache.parent_path()), 0700u) << what;
        }
    }
    ::umask(oldUmask);
    fs::remove_all(root);
}

} // namespace
} // namespace pelloro
