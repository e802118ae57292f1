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

// Slashes and control characters are dropped, not read as structure, and dots at the front go too.
// In "../../.bashrc" both slashes and five dots disappear, which leaves "bashrc", while
// "/etc/passwd" closes up to "etcpasswd". A name with nothing left, such as ".." or an empty one,
// becomes "download". A backslash and letters outside ASCII are ordinary characters here and stay.
TEST(DownloadRules, TheSuggestedNameBecomesOneSafeFileName) {
    struct Case {
        std::string suggested, safe;
    };
    for (const auto& [suggested, safe] : {
             // The case with a NUL passes its length, 7, because a string built from the bare
             // literal would stop at the NUL and hold just "a".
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

// The first name tried is the plain one and the first number is 2. The number goes before the last
// dot, so "a.b.c.zip" becomes "a.b.c 2.zip", and a name without an extension gets it at the end.
TEST(DownloadRules, ATakenNameIsNumberedBeforeItsLastExtension) {
    const fs::path folder = "/downloads";
    // Stands in for the disk. The look captures it by reference, so a path inserted after one call
    // is seen by the next.
    std::set<fs::path> onDisk;
    auto exists = [&onDisk](const fs::path& path) {
        return DownloadRules::Look{.exists = onDisk.contains(path)};
    };
    // std::get throws if the rules answer with an error code instead of a path, so an unexpected
    // error fails the test here.
    auto destination = [&](const std::string& name, const std::set<fs::path>& taken) {
        return std::get<fs::path>(DownloadRules::destination(folder, name, 255, exists, taken));
    };
    // Each pass puts its answer on the disk, which forces the next pass, asking for the same name,
    // one number further.
    for (const char* expected : {"a.b.c.zip", "a.b.c 2.zip", "a.b.c 3.zip"}) {
        const auto path = destination("a.b.c.zip", {});
        EXPECT_EQ(path, folder / expected);
        onDisk.insert(path);
    }
    onDisk.insert(folder / "notes");
    EXPECT_EQ(destination("notes", {}), folder / "notes 2");
    // Names chosen for downloads under way count as taken.
    EXPECT_EQ(destination("x.pdf", {folder / "x.pdf", folder / "x 2.pdf"}), folder / "x 3.pdf");
}

// std::string's own repeating constructor takes a single char, which cannot hold a two-byte
// character, so this repeats a whole string. Zero times gives an empty string.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The limit counts bytes, not characters. With 252 letters and ".pdf" the name has 256 bytes, one
// over 255, so the stem gives up one letter and the extension stays whole. A name of exactly 255
// bytes is left alone.
TEST(DownloadRules, ANameTooLongForTheFileSystemLosesTheEndOfItsStemAndKeepsItsExtension) {
    const std::string e = "\u00e9"; // two bytes
    struct Case {
        std::string suggested;
        std::size_t limit;
        std::string safe;
    };
    // In the "é" case ".pdf" leaves 251 bytes for the stem. "xx" takes 2, and the remaining 249
    // hold 124 whole characters of two bytes, so the result has 254 bytes and one goes unused. In
    // the last case the extension alone is over the limit, so the name is cut at its end: 2 bytes
    // for "a." and 253 for the rest.
    for (const auto& [suggested, limit, safe] : {
             Case{std::string(252, 'a') + ".pdf", 255, std::string(251, 'a') + ".pdf"},
             Case{std::string(255, 'a'), 255, std::string(255, 'a')},
             Case{std::string(300, 'a'), 255, std::string(255, 'a')},
             Case{std::string(140, 'a') + ".pdf", 143, std::string(139, 'a') + ".pdf"},
             // Whole characters only: "é" is not cut in two.
             Case{"xx" + repeat(e, 130) + ".pdf", 255, "xx" + repeat(e, 124) + ".pdf"},
             // An extension that would leave no room is cut like the rest of the name.
             Case{"a." + std::string(300, 'b'), 255, "a." + std::string(253, 'b')},
         }) {
        const auto name = DownloadRules::safeName(suggested, limit);
        EXPECT_EQ(name, safe) << suggested.size() << " bytes in " << limit;
        // Less than or equal, because keeping characters whole can leave the name a byte short of
        // the limit.
        EXPECT_LE(name.size(), limit);
    }
    // The default is the usual file systems' limit.
    EXPECT_EQ(DownloadRules::safeName(std::string(252, 'a') + ".pdf").size(), 255u);
}

// The number has to fit inside the limit as well. The plain name is 251 + 4 = 255 bytes and
// already full, so " 2" costs the stem two letters: 249 + 2 + 4 = 255. Adding the number to the
// full name would make 257 bytes.
TEST(DownloadRules, NumberedVariantsOfALongNameFitTooAndALookThatFailsIsAnError) {
    const fs::path folder = "/downloads";
    const auto name = std::string(251, 'a') + ".pdf";
    // Reports just the unnumbered name as taken, so the search has to stop at its first numbered
    // variant.
    auto first = [&](const fs::path& path) { return DownloadRules::Look{.exists = path == folder / name}; };
    EXPECT_EQ(std::get<fs::path>(DownloadRules::destination(folder, name, 255, first, {})),
              folder / (std::string(249, 'a') + " 2.pdf"));

    struct Case {
        const char* what;
        std::errc error;
    };
    for (const auto& [what, error] : {Case{"a name the file system refuses", std::errc::filename_too_long},
                                      Case{"a folder the user may not read", std::errc::permission_denied},
                                      Case{"a file system gone away", std::errc::io_error}}) {
        // Counts the looks, to show that the search ends at the first one that fails. Reading the
        // error as a used name would send it on through the numbers, with the same failure each
        // time.
        int looks = 0;
        const auto failing = [&, error](const fs::path&) {
            ++looks;
            // The look says both "does not exist" and "failed". The error has to win, or the path
            // would be handed out as free.
            return DownloadRules::Look{.exists = false, .error = std::make_error_code(error)};
        };
        const auto found = DownloadRules::destination(folder, "report.pdf", 255, failing, {});
        // Asserted first, since std::get on the next line throws if the variant holds a path.
        ASSERT_TRUE(std::holds_alternative<std::error_code>(found)) << what;
        EXPECT_EQ(std::get<std::error_code>(found), std::make_error_code(error)) << what;
        EXPECT_EQ(looks, 1) << what << ": not taken for a used name";
    }

    // With each name taken, the search has to end by itself. The look at the plain name counts
    // towards mostNumbered, so that is the total number of looks, and the answer is file_exists
    // rather than a path.
    int looks = 0;
    const auto full = [&](const fs::path&) {
        ++looks;
        return DownloadRules::Look{.exists = true};
    };
    const auto found = DownloadRules::destination(folder, "report.pdf", 255, full, {});
    ASSERT_TRUE(std::holds_alternative<std::error_code>(found));
    EXPECT_EQ(std::get<std::error_code>(found), std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(looks, DownloadRules::mostNumbered);
}

// The second argument says whether the file can run. It matters just for a download the user
// started in the service's page, where it turns opening into showing the folder. A start elsewhere
// gives reveal and a start by the page gives keep, whichever way the flag is set.
TEST(DownloadRules, OnlyAFileTheUserStartedInTheServicesPageIsOpenedAndOnlyWhenItCannotRun) {
    using After = DownloadRules::AfterFinish;
    using By = DownloadRules::StartedBy;
    EXPECT_EQ(DownloadRules::afterFinish(By::userInServicePage, false), After::open);
    EXPECT_EQ(DownloadRules::afterFinish(By::userInServicePage, true), After::reveal);
    EXPECT_EQ(DownloadRules::afterFinish(By::userElsewhere, false), After::reveal);
    EXPECT_EQ(DownloadRules::afterFinish(By::userElsewhere, true), After::reveal);
    EXPECT_EQ(DownloadRules::afterFinish(By::page, false), After::keep);
    EXPECT_EQ(DownloadRules::afterFinish(By::page, true), After::keep);
    // The type is the last extension in lower case without its dot, or empty if there is none. The
    // folder before the name plays no part.
    EXPECT_EQ(DownloadRules::type("/d/Invoice.PDF"), "pdf");
    EXPECT_EQ(DownloadRules::type("/d/notes"), "");
}

// Adds one helper to the shared web fixture. Tests set up who started the download first, through
// links, actions and responses, and then call the helper, so that the finish is judged by what
// came before it.
class Downloads : public WebFixture {
protected:
    // Plays a whole download of `url` as the view reports it; the path it was saved to.
    fs::path download(std::uint64_t id, const std::string& url, const std::string& suggested) {
        view().onDownloadStarted({id, url});
        const auto path = view().onDownloadDestination(id, suggested);
        EXPECT_TRUE(path);
        // The stream is a temporary, so it is closed and its bytes are written by the end of this
        // statement, before the finish is reported.
        std::ofstream(*path) << "bytes";
        view().onDownloadFinished(id);
        return *path;
    }
};

// Follows a click through its four steps: the main frame reports the link, the action is allowed,
// the response turns out to be an attachment, and the finished download is opened.
TEST_F(Downloads, AnAttachmentTheUserClickedInTheServicesPageIsOpened) {
    loadInbox();
    const auto url = base + "/attachments/Invoice.PDF";
    // The report of the link has to come before the action. It is what marks the action as the
    // user's own click in the main frame.
    view().onFrameLink(clicked(url));
    // The address alone does not show that this is a file, so the action is let through and the
    // response decides.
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
    // The report carries the type in lower case although the file keeps its name "Invoice.PDF".
    EXPECT_EQ(reported.events()[0].props.at("type"), ReportValue("pdf"));
}

TEST_F(Downloads, AFileThatCanRunIsShownInItsFolderInstead) {
    loadInbox();
    // The fake decides by this function which files can run, here those ending in ".sh".
    files->runs = [](const fs::path& path) { return path.extension() == ".sh"; };
    const auto url = base + "/files/setup.sh";
    view().onFrameLink({url, false, true, false});
    // With this link the action itself answers download, so no response step comes before the
    // download starts.
    EXPECT_EQ(view().act({.url = url, .type = NavigationAction::Type::linkClick}), ActionPolicy::download);
    const auto path = download(1, url, "setup.sh");
    EXPECT_THAT(files->opened, IsEmpty());
    EXPECT_THAT(files->revealed, ElementsAre(path));
}

// Each row starts a download without a user's click in the service's page. The file has to be
// saved, but neither opened nor shown in its folder.
TEST_F(Downloads, DownloadsTheUserDidNotStartInTheServicesPageAreOnlyKept) {
    struct Case {
        const char* name;
        // The rows capture nothing and get the fixture as an argument, so the table can be built
        // before any page is loaded.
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
             // No link was reported and no gesture comes with the action, so it does not count as
             // the user's click.
             t.view().act({.url = url, .type = NavigationAction::Type::linkClick});
         }},
        {"a script's new window",
         [](Downloads& t, const std::string& url) {
             t.view().act({.url = url, .type = NavigationAction::Type::other, .newWindow = true});
         }},
        {"nobody asked for it", [](Downloads&, const std::string&) {}},
        {"a script sending the main frame to an attachment",
         [](Downloads& t, const std::string& url) {
             t.view().act({.url = url, .type = NavigationAction::Type::other});
             t.view().respond({.requestUrl = url,
                               .url = url,
                               .mainFrame = true,
                               .http = true,
                               .status = 200,
                               .contentDisposition = "attachment"});
         }},
        {"a click while a payment page shows",
         [](Downloads& t, const std::string& url) {
             // The click is reported as in the service's page, but the page on show is now the
             // payment site's, so the click does not count as one made in the service's page.
             t.view().commit("https://checkout.payments.example/pay");
             t.view().onFrameLink({url, false, true, false});
             t.view().act({.url = url, .type = NavigationAction::Type::linkClick});
         }},
    };
    std::uint64_t id = 0;
    // Each case loads the inbox again and uses a new id and address, so nothing remembered from an
    // earlier case can match its download.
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

TEST_F(Downloads, ADownloadTheUserStartedOutsideTheServicesPageIsShownInItsFolderNotOpened) {
    loadInbox();
    // Another site's frame, after a click inside it, sends the top frame to a file: the service's own
    // is saved and shown in its folder; one on the frame's own server is the browser's to fetch.
    const auto url = base + "/attachments/invoice.pdf";
    // The gesture shows that the user clicked, but no main-frame link was reported, so the click
    // was somewhere else. That is the case which is revealed rather than opened.
    EXPECT_EQ(view().act({.url = url, .type = NavigationAction::Type::linkClick, .userGesture = true}),
              ActionPolicy::allow);
    EXPECT_EQ(view().respond({.requestUrl = url,
                              .url = url,
                              .mainFrame = true,
                              .http = true,
                              .status = 200,
                              .contentDisposition = "attachment; filename=invoice.pdf"}),
              ResponsePolicy::download);
    const auto path = download(1, url, "invoice.pdf");
    EXPECT_THAT(files->opened, IsEmpty());
    EXPECT_THAT(files->revealed, ElementsAre(path));

    const std::string elsewhere = "https://files.elsewhere.example/attachments/invoice.pdf";
    // For an address on another site the same kind of click is settled at the action: it is
    // cancelled and the browser gets the address, so no response or download follows.
    EXPECT_EQ(view().act({.url = elsewhere, .type = NavigationAction::Type::linkClick, .userGesture = true}),
              ActionPolicy::cancel);
    queue.runPending();
    EXPECT_THAT(launcher.opened, ElementsAre(elsewhere));
    EXPECT_THAT(files->opened, IsEmpty());
}

// The reported link names the first address, while the response and the download carry the second.
// The action marked as a redirect links the two, and the click still counts when the file
// finishes.
TEST_F(Downloads, TheUsersClickInTheServicesPageStillOpensItsFileAfterARedirect) {
    loadInbox();
    const auto url = base + "/attachments/report.pdf";
    const std::string stored = "https://storage.pelloro.example/signed/report.pdf";
    view().onFrameLink(clicked(url));
    view().act({.url = url, .type = NavigationAction::Type::linkClick, .userGesture = true});
    view().act(
        {.url = stored, .type = NavigationAction::Type::linkClick, .userGesture = true, .redirect = true});
    EXPECT_EQ(view().respond({.requestUrl = stored,
                              .url = stored,
                              .mainFrame = true,
                              .http = true,
                              .status = 200,
                              .contentDisposition = "attachment"}),
              ResponsePolicy::download);
    // The whole download is played while the matcher is being built, which comes before the opened
    // files are compared with it.
    EXPECT_THAT(files->opened, ElementsAre(download(1, stored, "report.pdf")));
}

TEST_F(Downloads, ALongNameIsSavedCutToFitTheFolder) {
    loadInbox();
    view().onDownloadStarted({1, base + "/frame"});
    const auto path = view().onDownloadDestination(1, std::string(252, 'a') + ".pdf");
    // The 4 is the length of ".pdf". The limit comes from the folder's files object here and not
    // from the default of safeName.
    EXPECT_EQ(path, downloads / (std::string(files->longestName - 4, 'a') + ".pdf"));
    // Writing the file shows that the real file system takes the shortened name.
    std::ofstream(*path) << "bytes";
    EXPECT_TRUE(fs::exists(*path));
}

// Two ways to have no place: a name that passes the rules but not the disk, and a folder that
// cannot exist. Both have to end in one report and one alert.
TEST_F(Downloads, ADownloadWithNoPlaceInTheFolderFailsWithTheAlert) {
    struct Case {
        const char* what;
        std::function<void(Downloads&)> arrange;
    };
    const Case cases[] = {
        {"a file system that refuses a name it said it takes",
         [](Downloads& t) { t.files->longestName = 1000; }},
        {"a Downloads folder that cannot be made",
         [](Downloads& t) {
             // Puts a plain file where a parent folder is needed, so making "Downloads" beneath it
             // has to fail.
             std::ofstream(t.downloads.parent_path() / (t.downloads.filename().string() + "-file")) << "x";
             t.files = std::make_unique<FakeDownloadedFiles>(
                 t.downloads.parent_path() / (t.downloads.filename().string() + "-file") / "Downloads");
         }},
    };
    for (const auto& c : cases) {
        // The page is dropped before the case changes the files object and loaded again
        // afterwards, so it runs with the changed one. Forgetting the reports lets each case
        // expect exactly one.
        web.reset();
        reported.forget();
        c.arrange(*this);
        loadInbox();
        view().onDownloadStarted({1, base + "/frame"});
        // No path tells the view that there is no place. The report is made during this call,
        // while the alert waits for the queue.
        EXPECT_EQ(view().onDownloadDestination(1, std::string(300, 'a') + ".pdf"), std::nullopt) << c.what;
        ASSERT_EQ(reported.names(), std::vector<std::string>{"download failed"}) << c.what;
        queue.runPending();
        ASSERT_EQ(view().dialogs.size(), 1u) << c.what;
        EXPECT_EQ(view().dialogs[0].dialog.message, "The file didn't download.") << c.what;
        // The view cancels the download it has no place for; that failure is not told again.
        view().onDownloadFailed(1, error(LoadError::Kind::ignored));
        // Runs the queue once more, so that a second alert would have had its chance to appear
        // before the count.
        queue.runPending();
        EXPECT_EQ(view().dialogs.size(), 1u) << c.what;
        EXPECT_EQ(reported.names().size(), 1u) << c.what;
    }
    // This file lies beside the downloads folder, not in it, so the test removes it itself.
    fs::remove(downloads.parent_path() / (downloads.filename().string() + "-file"));
}

// The first failure gets the alert and a report. Those that follow while the alert is open are
// just counted, and the count goes out in one report when the user answers.
TEST_F(Downloads, FailedDownloadsShowOneAlertAtATimeAndTheRestAreReportedOnce) {
    loadInbox();
    const auto fail = [this](std::uint64_t id) {
        view().onDownloadStarted({id, base + "/frame/" + std::to_string(id)});
        view().onDownloadDestination(id, "frame.txt");
        view().onDownloadFailed(id, error(LoadError::Kind::offline));
        // Runs the queue after each failure, so the first alert is already open when the second
        // failure arrives.
        queue.runPending();
    };
    for (std::uint64_t id = 1; id <= 200; ++id)
        fail(id);
    ASSERT_EQ(view().dialogs.size(), 1u);
    EXPECT_EQ(reported.names(), std::vector<std::string>{"download failed"});

    view().dialogs[0].done(PageDialogAnswer{.confirmed = true});
    ASSERT_EQ(reported.names(), (std::vector<std::string>{"download failed", "download failed"}));
    // Of the 200 failures one was told by the alert, which leaves 199.
    EXPECT_EQ(reported.events()[1].props.at("more"), ReportValue(199));
    EXPECT_EQ(view().dialogs.size(), 1u);

    // With the alert answered, the next failure is told again.
    fail(201);
    // The list keeps the answered alert, so the new one makes two. The reports are the first
    // failure, the summary and this failure.
    EXPECT_EQ(view().dialogs.size(), 2u);
    EXPECT_EQ(reported.names().size(), 3u);
}

// No file is written here, so the second and third names show that a chosen name is held from the
// moment it is given out. The third suggestion is made safe first and becomes "report.pdf", which
// then needs number 4.
TEST_F(Downloads, NamesAreFreeOnDiskAndAmongTheDownloadsUnderWay) {
    loadInbox();
    // A folder with the name blocks it just as a file would.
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
    // The address in the message loses its query before it reaches the report, and the alert's
    // detail below is cut the same way.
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
