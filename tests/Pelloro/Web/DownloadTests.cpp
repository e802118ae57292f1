// Downloads: the safe name and its numbered variants, and what happens to a finished file by who
// started it and what it is.
#include "Pelloro/Web/DownloadRules.h"
#include "WebFixture.h"

#include <fstream>
#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

TEST(DownloadRules, TheSuggestedNameBecomesOneSafeFileName) {
    struct Case {
        std::string suggested, safe;
    };
    for (const auto& [suggested, safe] : {
             Case{"report.pdf", "report.pdf"},
             Case{"../../.bashrc", "bashrc"},
             Case{"/etc/passwd", "etcpasswd"},
             Case{".hidden", "hidden"},
             Case{"..", "download"},
             Case{"", "download"},
             Case{std::string("a\0b.txt", 7), "ab.txt"},
             Case{"line\nbreak\r\t.txt", "linebreak.txt"},
             Case{"del\x7f.txt", "del.txt"},
             Case{"Résumé – 2025.pdf", "Résumé – 2025.pdf"},
             Case{"back\\slash.txt", "back\\slash.txt"},
         })
        EXPECT_EQ(DownloadRules::safeName(suggested), safe) << suggested;
}

TEST(DownloadRules, ATakenNameIsNumberedBeforeItsLastExtension) {
    const fs::path folder = "/downloads";
    std::set<fs::path> onDisk;
    auto exists = [&onDisk](const fs::path& path) { return onDisk.contains(path); };
    for (const char* expected : {"a.b.c.zip", "a.b.c 2.zip", "a.b.c 3.zip"}) {
        const auto path = DownloadRules::destination(folder, "a.b.c.zip", exists, {});
        EXPECT_EQ(path, folder / expected);
        onDisk.insert(path);
    }
    onDisk.insert(folder / "notes");
    EXPECT_EQ(DownloadRules::destination(folder, "notes", exists, {}), folder / "notes 2");
    // Names chosen for downloads under way count as taken.
    EXPECT_EQ(DownloadRules::destination(folder, "x.pdf", exists, {folder / "x.pdf", folder / "x 2.pdf"}),
              folder / "x 3.pdf");
}

TEST(DownloadRules, OnlyAFileTheUserStartedIsOpenedAndOnlyWhenItCannotRun) {
    using After = DownloadRules::AfterFinish;
    EXPECT_EQ(DownloadRules::afterFinish(true, false), After::open);
    EXPECT_EQ(DownloadRules::afterFinish(true, true), After::reveal);
    EXPECT_EQ(DownloadRules::afterFinish(false, false), After::keep);
    EXPECT_EQ(DownloadRules::afterFinish(false, true), After::keep);
    EXPECT_EQ(DownloadRules::type("/d/Invoice.PDF"), "pdf");
    EXPECT_EQ(DownloadRules::type("/d/notes"), "");
}

class Downloads : public WebFixture {
protected:
    // Plays a whole download of `url` as the view reports it; the path it was saved to.
    fs::path download(std::uint64_t id, const std::string& url, const std::string& suggested) {
        view().onDownloadStarted({id, url});
        const auto path = view().onDownloadDestination(id, suggested);
        EXPECT_TRUE(path);
        std::ofstream(*path) << "bytes";
        view().onDownloadFinished(id);
        return *path;
    }
};

TEST_F(Downloads, AnAttachmentTheUserClickedInTheServicesPageIsOpened) {
    loadInbox();
    const auto url = base + "/attachments/Invoice.PDF";
    view().onFrameLink(clicked(url));
    EXPECT_EQ(view().act({.url = url, .type = NavigationAction::Type::linkClick}), ActionPolicy::allow);
    EXPECT_EQ(view().respond({.requestUrl = url,
                              .url = url,
                              .mainFrame = true,
                              .http = true,
                              .status = 200,
                              .contentDisposition = "attachment; filename=Invoice.PDF"}),
              ResponsePolicy::download);
    const auto path = download(1, url, "Invoice.PDF");
    EXPECT_EQ(path, downloads / "Invoice.PDF");
    EXPECT_THAT(files->opened, ElementsAre(path));
    ASSERT_EQ(reported.names(), std::vector<std::string>{"file downloaded"});
    EXPECT_EQ(reported.events()[0].props.at("type"), ReportValue("pdf"));
}

TEST_F(Downloads, AFileThatCanRunIsShownInItsFolderInstead) {
    loadInbox();
    files->runs = [](const fs::path& path) { return path.extension() == ".sh"; };
    const auto url = base + "/files/setup.sh";
    view().onFrameLink({url, false, true, false});
    EXPECT_EQ(view().act({.url = url, .type = NavigationAction::Type::linkClick}), ActionPolicy::download);
    const auto path = download(1, url, "setup.sh");
    EXPECT_THAT(files->opened, IsEmpty());
    EXPECT_THAT(files->revealed, ElementsAre(path));
}

TEST_F(Downloads, DownloadsTheUserDidNotStartInTheServicesPageAreOnlyKept) {
    struct Case {
        const char* name;
        std::function<void(Downloads&, const std::string& url)> start;
    };
    const Case cases[] = {
        {"a frame's attachment",
         [](Downloads& t, const std::string& url) {
             t.view().respond({.requestUrl = url,
                               .url = url,
                               .mainFrame = false,
                               .http = true,
                               .status = 200,
                               .contentDisposition = "attachment"});
         }},
        {"a script's click on a download link",
         [](Downloads& t, const std::string& url) {
             t.view().act({.url = url, .type = NavigationAction::Type::linkClick});
         }},
        {"a script's new window",
         [](Downloads& t, const std::string& url) {
             t.view().act({.url = url, .type = NavigationAction::Type::other, .newWindow = true});
         }},
        {"nobody asked for it", [](Downloads&, const std::string&) {}},
        {"a click while a payment page shows",
         [](Downloads& t, const std::string& url) {
             t.view().commit("https://checkout.payments.example/pay");
             t.view().onFrameLink({url, false, true, false});
             t.view().act({.url = url, .type = NavigationAction::Type::linkClick});
         }},
    };
    std::uint64_t id = 0;
    for (const auto& c : cases) {
        loadInbox();
        const auto url = base + "/attachments/frame" + std::to_string(++id) + ".txt";
        c.start(*this, url);
        const auto path = download(id, url, "frame.txt");
        EXPECT_TRUE(fs::exists(path)) << c.name;
        EXPECT_THAT(files->opened, IsEmpty()) << c.name;
        EXPECT_THAT(files->revealed, IsEmpty()) << c.name;
    }
}

TEST_F(Downloads, NamesAreFreeOnDiskAndAmongTheDownloadsUnderWay) {
    loadInbox();
    fs::create_directories(downloads / "report.pdf");
    view().onDownloadStarted({1, base + "/a"});
    view().onDownloadStarted({2, base + "/b"});
    EXPECT_EQ(view().onDownloadDestination(1, "report.pdf"), downloads / "report 2.pdf");
    EXPECT_EQ(view().onDownloadDestination(2, "report.pdf"), downloads / "report 3.pdf");
    EXPECT_EQ(view().onDownloadDestination(3, "../../report.pdf"), downloads / "report 4.pdf");
}

TEST_F(Downloads, AFailedDownloadIsReportedAndTheUserToldWithoutWaiting) {
    loadInbox();
    view().onDownloadStarted({1, base + "/a"});
    view().onDownloadDestination(1, "a.pdf");
    view().onDownloadFailed(1, {LoadError::Kind::offline, "g-io-error-quark", 39,
                                "Could not connect to https://app.pelloro.example/a?key=secret"});
    ASSERT_EQ(reported.names(), std::vector<std::string>{"download failed"});
    EXPECT_EQ(reported.events()[0].error->message, "Could not connect to https://app.pelloro.example/a");
    EXPECT_THAT(view().dialogs, IsEmpty()) << "shown from inside the view's callback";
    queue.runPending();
    ASSERT_EQ(view().dialogs.size(), 1u);
    EXPECT_EQ(view().dialogs[0].dialog.message, "The file didn't download.");
    EXPECT_EQ(view().dialogs[0].dialog.detail, "Could not connect to https://app.pelloro.example/a");
    // The entry is gone: a late finish changes nothing.
    view().onDownloadFinished(1);
    EXPECT_THAT(files->opened, IsEmpty());
    EXPECT_EQ(reported.names().size(), 1u);
}

} // namespace
} // namespace pelloro::testing
