// Downloads that pass and fail the checks: what is staged, what the user sees, what is reported and
// what is left on disk. First on a scripted HTTP client, then end to end against the stand-in
// download host (tools/devservice) serving signed archives.
#include "Platform/Linux/SoupHttpClient.h"
#include "Support/DevService.h"
#include "Support/MainLoop.h"
#include "UpdaterFixture.h"

#include <gmock/gmock.h>

using namespace pelloro;
using namespace pelloro::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Reason = AppUpdate::Reason;
using State = AppModel::Update::State;

namespace {

// One sentence covers the different refusals; the exact reason goes into the "update refused"
// report.
constexpr const char* refusedText = "The new version didn’t pass Pelloro’s checks, so it wasn’t installed.";

using UpdaterStaging = UpdaterFixture;

TEST_F(UpdaterStaging, AVerifiedVersionIsStagedBesideTheBundleAndTheArchiveGoes) {
    make();
    stage(58);
    ASSERT_TRUE(updater->staged());
    const auto& staged = *updater->staged();
    EXPECT_EQ(staged.feed.build, 58);
    EXPECT_EQ(staged.app.filename(), "Pelloro.app");
    // The layout is apps/.Pelloro.app.update-…/Pelloro.app: the copy keeps its own name inside a
    // hidden folder that stands next to the installed bundle.
    EXPECT_EQ(staged.app.parent_path().parent_path(), apps);
    EXPECT_THAT(staged.app.parent_path().filename().string(), StartsWith(".Pelloro.app.update-"));
    EXPECT_EQ(buildOf(staged.app), "58");
    EXPECT_EQ(leftovers(tmp), std::vector<std::string>{}) << "the archive is deleted after the check";
    // at(0) throws when nothing was reported, so a lost event fails the test here.
    const auto event = reported("update downloaded").at(0);
    EXPECT_EQ(text(event, "to"), "1.5 (58)");
    // The duration differs from run to run, so the test asks only that a number is there.
    EXPECT_TRUE(event.props.at("ms").number());
    EXPECT_EQ(buildOf(bundle), "57") << "nothing is installed yet";
}

TEST_F(UpdaterStaging, ASecondVerifiedVersionReplacesTheFirstAndItsCopyGoes) {
    make();
    stage(58);
    // Kept before the second staging, because staged() answers the newer copy afterwards.
    const auto first = updater->staged()->app.parent_path();
    stage(59, "1.6");
    EXPECT_EQ(updater->staged()->feed.build, 59);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(leftovers(apps).size(), 2u) << "Pelloro.app and one staging folder";
}

TEST_F(UpdaterStaging, ACheckWithTheStagedBuildShowsReadyAndOthersDoNotRunWhileStaged) {
    make();
    updater->start();
    stage(58);
    wake.wake();
    // 21,600 seconds are six hours. Neither they nor the wake before them add a request to the one
    // already sent.
    queue.advance(Seconds(21600));
    EXPECT_EQ(http.sent().size(), 1u) << "only asked checks run while something is staged";
    updater->check(Reason::asked);
    EXPECT_EQ(model.update.get().state, State::ready) << "no checking state over a staged version";
    // The feed offers build 58 again, which is already staged, so the state goes back to ready and
    // the download count stays at one.
    answerFeed(feed(58, makeArchive(58)));
    EXPECT_EQ(model.update.get(), AppModel::Update::ready("1.5 (58)"));
    EXPECT_EQ(http.downloads().size(), 1u);
}

// A failure after staging says nothing against the staged version: it stays offered and installable.
TEST_F(UpdaterStaging, FailuresWhileStagedLeaveTheStagedVersionReady) {
    make();
    stage(58);
    const auto ready = AppModel::Update::ready("1.5 (58)");

    updater->check(Reason::asked);
    // The last index picks the request just made, however many came before it.
    http.answer(http.sent().size() - 1, 500);
    EXPECT_EQ(model.update.get(), ready) << "failed check";
    EXPECT_EQ(reported("update check failed").size(), 1u);

    updater->check(Reason::asked);
    http.fail(http.sent().size() - 1, HttpFailure::Kind::unreachable);
    EXPECT_EQ(model.update.get(), ready) << "offline check";

    // Both build 59 cases below use this one archive, so in the second of them the published hash
    // is the only thing wrong.
    const auto newer = makeArchive(59, "1.6");
    updater->check(Reason::asked);
    answerFeed(feed(59, newer, "1.6"));
    // A newer build does move the state away from ready, so the failure that follows has to bring
    // it back.
    EXPECT_EQ(model.update.get().state, State::downloading);
    http.finishDownload(http.downloads().size() - 1, DownloadResponse{503, {}, 0});
    EXPECT_EQ(model.update.get(), ready) << "failed download";

    updater->check(Reason::asked);
    auto wrongHash = feed(59, newer, "1.6");
    // 64 hex digits have the form of a SHA-256, so this is refused as a mismatch and not as a
    // malformed feed.
    wrongHash["zip"]["sha256"] = std::string(64, 'c');
    answerFeed(wrongHash);
    deliver(newer);
    EXPECT_EQ(model.update.get(), ready) << "refused download";
    EXPECT_EQ(updater->staged()->feed.build, 58);

    // The bundle starts at build 57. Quitting installs 58, the staged build, although the feed
    // last offered 59.
    updater->quitting();
    EXPECT_EQ(buildOf(bundle), "58") << "and it goes in place at quit";
}

TEST_F(UpdaterStaging, AnArchiveLargerThanTheFeedSaysIsRefused) {
    make();
    updater->check(Reason::asked);
    answerFeed(feed(58, makeArchive(58)));
    // The client ends the download itself at the size limit. The updater has to treat that as a
    // refused version, with the refusal text and report, and not as a failed download.
    http.finishDownload(0, HttpFailure{HttpFailure::Kind::tooLarge, "the download passed 900 bytes"});
    EXPECT_EQ(model.update.get(), AppModel::Update::failed(refusedText));
    EXPECT_THAT(reported("update refused").at(0).error->message, HasSubstr("larger than the feed's"));
    EXPECT_EQ(leftovers(tmp), std::vector<std::string>{});
}

// --- The tamper matrix, end to end against the stand-in download host -------------------------------

struct Tamper {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* what;
    // Makes DOWNLOADS/mac/... and answers the feed to publish.
    std::function<nlohmann::json(UpdaterFixture&)> prepare;
    const char* error; // in the "update refused" report
};

class UpdaterTamper : public UpdaterFixture, public ::testing::WithParamInterface<Tamper> {};

TEST_P(UpdaterTamper, IsRefusedAndLeavesNothingBehind) {
    PELLORO_START_DEVSERVICE_OR_SKIP(service, {.downloadDir = downloads});
    // The port is known once the service runs, and has to be set before the case builds its feed
    // and before the updater gets its settings.
    port = service->port();
    const auto json = GetParam().prepare(*this);
    // Written after prepare has made the archive and before the check, so the updater finds both
    // in place.
    TestSigning::writeFile(downloads / "mac/latest.json", json.dump());
    // A local of this test, while updater belongs to the fixture and would outlive it; hence the
    // reset at the end.
    SoupHttpClient client;
    updater = make(settingsFor(), client);
    updater->check(Reason::asked);
    // Ready ends the wait as well as failed, so a wrongly accepted archive shows up in the
    // comparison below and not as a wait without outcome. The queue is run on each pass because
    // the updater's queued work does not run by itself here.
    ASSERT_TRUE(runUntil([&] {
        queue.runPending();
        const auto state = model.update.get().state;
        return state == State::failed || state == State::ready;
    })) << "no outcome";
    EXPECT_EQ(model.update.get(), AppModel::Update::failed(refusedText));
    const auto refused = reported("update refused");
    ASSERT_EQ(refused.size(), 1u);
    // Ties the refusal to the intended check; without it a case could pass because some other
    // check failed first.
    EXPECT_THAT(refused[0].error->message, HasSubstr(GetParam().error));
    // The report names the version the feed offered, even where the archive holds another, such as
    // build 56.
    EXPECT_EQ(text(refused[0], "to"), "1.5 (58)");
    EXPECT_FALSE(updater->staged());
    EXPECT_EQ(leftovers(apps), std::vector<std::string>{"Pelloro.app"}) << "no staging folder is left";
    EXPECT_EQ(leftovers(tmp), std::vector<std::string>{}) << "the archive is gone";
    EXPECT_EQ(buildOf(bundle), "57");
    updater.reset(); // before the client it uses
}

// The size and hash are taken from the finished archive, so they match even a tampered one and the
// case gets past the download checks.
nlohmann::json plain(UpdaterFixture& f, const Archive& archive) {
    return f.feed(58, archive);
}
// The order matters: customize changes the app before it is signed, so the signature still holds,
// while tamper changes it afterwards and breaks the signature. Entries in extra are added to the
// zip, and base swaps the bundle itself, such as its name or identifier.
Archive archive58(UpdaterFixture& f, const std::function<void(const fs::path&)>& customize = {},
                  const std::function<void(const fs::path&)>& tamper = {},
                  const std::vector<TestArchives::Entry>& extra = {},
                  const TestSigning::SampleBundle& base = {}) {
    return f.makeArchive(58, "1.5", customize, tamper, extra, base);
}
// The feed for build 58 of a signed copy whose Info.json says `build` as its build.
nlohmann::json withBuildInside(UpdaterFixture& f, const nlohmann::json& build) {
    // Passed as customize, so the signature covers the changed Info.json and the check gets as far
    // as comparing builds.
    return plain(f, archive58(f, [build](const fs::path& app) {
                     auto infoJson = nlohmann::json::parse(readAll(app / "Contents/Info.json"));
                     infoJson["build"] = build;
                     TestSigning::writeFile(app / "Contents/Info.json", infoJson.dump());
                 }));
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, UpdaterTamper,
    ::testing::Values(Tamper{"wrong_size",
                             [](UpdaterFixture& f) {
                                 auto json = plain(f, archive58(f));
                                 // The feed's size limits the download: for a zip of 10,000 bytes
                                 // it would say 9,900, and the transfer is refused on passing
                                 // that, before any hash is compared.
                                 json["zip"]["size"] = json["zip"]["size"].get<std::int64_t>() - 100;
                                 return json;
                             },
                             "larger than the feed's"},
                      Tamper{"wrong_hash",
                             [](UpdaterFixture& f) {
                                 auto json = plain(f, archive58(f));
                                 // Well formed but wrong. The expected text stops before the real
                                 // hash, which depends on the archive.
                                 json["zip"]["sha256"] = std::string(64, 'a');
                                 return json;
                             },
                             "the download's SHA-256 is "},
                      Tamper{"zip_slip_entry",
                             [](UpdaterFixture& f) {
                                 // Two steps up from the folder being unpacked into, so writing
                                 // this entry would land outside it.
                                 return plain(f, archive58(f, {}, {}, {{.name = "../../evil", .data = "x"}}));
                             },
                             "libarchive failed (1): an entry leaves the folder: ../../evil"},
                      // A few kilobytes that unpack to 40 MB: refused long before the signature is
                      // looked at, with nothing near that size written.
                      Tamper{"zip_bomb",
                             [](UpdaterFixture& f) {
                                 // 40 << 20 is 41,943,040 zero bytes, which deflate to very
                                 // little. The expected text stops before the limit itself.
                                 return plain(f, archive58(f, {}, {},
                                                           {{.name = "Pelloro.app/Contents/Resources/zeros",
                                                             .data = std::string(40 << 20, '\0'),
                                                             .deflated = true}}));
                             },
                             "libarchive failed (1): the zip unpacks to more than "},
                      Tamper{"link_escaping",
                             [](UpdaterFixture& f) {
                                 // The target is resolved from Contents/Resources. Three steps up
                                 // reach the folder being unpacked into, and the other three lead
                                 // out of it.
                                 return plain(f, archive58(f, {}, {},
                                                           {{.name = "Pelloro.app/Contents/Resources/home",
                                                             .type = TestArchives::Entry::Type::link,
                                                             .target = "../../../../../.."}}));
                             },
                             "libarchive failed (1): a link leads out of the folder: "
                             "Pelloro.app/Contents/Resources/home"},
                      Tamper{"missing_app",
                             [](UpdaterFixture& f) {
                                 // A whole bundle under another name: the app is looked up by
                                 // name, and its absence is reported before any signature is.
                                 TestSigning::SampleBundle other;
                                 other.name = "Other.app";
                                 return plain(f, archive58(f, {}, {}, {}, other));
                             },
                             "the new version isn't what the feed said: no Pelloro.app in the zip"},
                      Tamper{"bad_signature",
                             [](UpdaterFixture& f) {
                                 // Changes the program after signing, so the identifier is still
                                 // right but the contents no longer match the signature.
                                 return plain(f, archive58(f, {}, [](const fs::path& app) {
                                                  TestSigning::writeFile(app / "Contents/MacOS/Pelloro",
                                                                         "#!/bin/sh\nrm -rf ~\n");
                                              }));
                             },
                             "the new version's signature didn't pass (6)"},
                      Tamper{"wrong_identifier",
                             [](UpdaterFixture& f) {
                                 // The signature is intact here, but made for another identifier
                                 // than the updater requires, and it is reported with a different
                                 // number from changed contents.
                                 TestSigning::SampleBundle other;
                                 other.identifier = "com.pelloro.other";
                                 return plain(f, archive58(f, {}, {}, {}, other));
                             },
                             "the new version's signature didn't pass (5)"},
                      Tamper{"older_build_inside", [](UpdaterFixture& f) { return withBuildInside(f, "56"); },
                             "the new version isn't what the feed said: build 56, feed 58"},
                      // The running copy would read it as build 0 and install itself at every check.
                      Tamper{"build_written_as_a_number",
                             [](UpdaterFixture& f) { return withBuildInside(f, 58); },
                             "the new version isn't what the feed said: build none, feed 58"}),
    [](const ::testing::TestParamInfo<Tamper>& param) { return std::string(param.param.what); });

class UpdaterHost : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        service = DevService::start({.downloadDir = downloads});
        // A skip in SetUp also keeps the test body from running, so the tests can rely on service
        // and updater being there.
        if (!service)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
        port = service->port();
        updater = make(settingsFor(), client);
    }

    // Replaces the feed the host serves; it has to be called before the check that should see it.
    void publish(const nlohmann::json& json) {
        TestSigning::writeFile(downloads / "mac/latest.json", json.dump());
    }

    // Tells the host how to misbehave for a request to the given path. The call waits for the
    // host's answer, so the fault is in place before the check begins.
    void fault(const nlohmann::json& json) {
        HttpRequest request{.method = "POST", .url = service->url("/_control/next"), .body = json.dump()};
        request.headers.push_back({"Content-Type", "application/json"});
        const auto result = sendAndWait(client, request);
        // A failed ASSERT leaves only this helper, not the test that called it, though the test is
        // still marked as failed.
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
        ASSERT_EQ(std::get<HttpResponse>(result).status, 200);
    }

    // Runs the loop and the updater's queue until the check has an outcome, and answers false if
    // none came. Checking and downloading don't count as outcomes.
    bool settled() {
        return runUntil([&] {
            queue.runPending();
            const auto state = model.update.get().state;
            return state == State::failed || state == State::ready || state == State::upToDate;
        });
    }

    std::unique_ptr<DevService> service;
    SoupHttpClient client;
};

TEST_F(UpdaterHost, AGoodArchiveFromTheHostIsStagedLeavingNothingInTheTemporaryFolder) {
    publish(feed(58, makeArchive(58)));
    updater->check(Reason::asked);
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.update.get(), AppModel::Update::ready("1.5 (58)"));
    ASSERT_TRUE(updater->staged());
    EXPECT_EQ(buildOf(updater->staged()->app), "58");
    EXPECT_EQ(leftovers(tmp), std::vector<std::string>{});
}

TEST_F(UpdaterHost, ADownloadCutOffPartWayIsADownloadFailure) {
    const auto archive = makeArchive(58);
    publish(feed(58, archive));
    // Names the archive's path, so the feed still arrives whole; half the archive's size makes the
    // connection end in the middle of the file.
    fault({{"path", "/mac/Pelloro-58.zip"}, {"dropAfterBytes", archive.size / 2}});
    updater->check(Reason::asked);
    ASSERT_TRUE(settled());
    // A broken transfer says nothing against the version itself, so the text promises another try
    // where a refusal would not.
    EXPECT_EQ(model.update.get(),
              AppModel::Update::failed("The new version didn’t download. Pelloro tries again by itself."));
    EXPECT_EQ(leftovers(tmp), std::vector<std::string>{});
    EXPECT_EQ(leftovers(apps), std::vector<std::string>{"Pelloro.app"});
}

TEST_F(UpdaterHost, AMissingArchiveIsReportedWithItsStatus) {
    auto json = feed(58, makeArchive(58));
    // No file of this name is made, so the feed is fine and the archive's request is the one
    // answered with 404.
    json["zip"]["url"] = base() + "/mac/Pelloro-gone.zip";
    publish(json);
    updater->check(Reason::asked);
    ASSERT_TRUE(settled());
    const auto event = reported("update download failed").at(0);
    EXPECT_EQ(*event.props.at("status").number(), 404);
    EXPECT_EQ(leftovers(tmp), std::vector<std::string>{});
}

TEST_F(UpdaterHost, ASlowDownloadKeepsOtherChecksAway) {
    publish(feed(58, makeArchive(58)));
    // Holds the archive back for 300 ms, long enough for the second check to fall inside the
    // download.
    fault({{"path", "/mac/Pelloro-58.zip"}, {"delayMs", 300}});
    updater->check(Reason::asked);
    ASSERT_TRUE(runUntil([&] { return model.update.get().state == State::downloading; }));
    updater->check(Reason::asked);
    // The second check is dropped: had it begun, the state would have left downloading. The first
    // download then completes as usual.
    EXPECT_EQ(model.update.get().state, State::downloading);
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.update.get(), AppModel::Update::ready("1.5 (58)"));
}

} // namespace
