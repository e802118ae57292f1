// A running copy of Pelloro in a temporary home for updater tests: a signed v1.4 (57) bundle in
// HOME/Applications, signed update archives on demand, the fakes on virtual time, and what the
// updater asked of the page, the relaunch and the application.
#pragma once

#include "Fakes/FakeHttpClient.h"
#include "Fakes/FakeIdleTime.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWakeMonitor.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Update/Updater.h"
#include "Platform/Linux/CmsBundleSignature.h"
#include "Platform/Linux/LibarchiveUnpacker.h"
#include "Support/ReportsSince.h"
#include "Support/TestArchives.h"
#include "Support/TestSigning.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace pelloro::testing {

namespace fs = std::filesystem;

// Lets a test play an update step by step: it calls check, returns the feed with answerFeed, then
// writes an archive's bytes into the requested file descriptor with deliver, which also runs the
// queue so that verification can finish. The stage helper joins these steps. Archives, feed and
// updater settings draw on one temporary folder, signing chain and port, so hashes, URLs and
// signatures agree unless a test breaks one. Relaunch and terminate calls are only recorded. SetUp
// has to create the bundle before an updater is made, because the settings take its path.
struct Archive {
    fs::path path;
    std::string sha256;
    std::int64_t size = 0;
};

// One recorded call of the relaunch service; nothing is started, so tests can compare exactly what
// was asked for.
struct Relaunched {
    fs::path app;
    std::vector<std::string> arguments;
    bool inBackground = false;
};

// Binary mode keeps zip bytes exact for deliver. A file that can't be opened reads as an empty
// string, not as an error.
inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a bundle's Info.json says its build is.
inline std::string buildOf(const fs::path& app) {
    // A missing "build" gives an empty string, but a missing or malformed Info.json makes the
    // parse throw.
    return nlohmann::json::parse(readAll(app / "Contents/Info.json")).value("build", "");
}

inline std::string text(const ReportEvent& event, const std::string& key) {
    auto found = event.props.find(key);
    // A missing key and a value that isn't text both become "(none)", so a failed comparison
    // prints something readable instead of dereferencing nothing.
    if (found == event.props.end() || !found->second.string())
        return "(none)";
    return *found->second.string();
}

// The folders left beside the running bundle and in the temporary folder.
inline std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    // directory_iterator throws on a folder that doesn't exist, so that case returns an empty list
    // first.
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class UpdaterFixture : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directories(apps);
        fs::create_directories(tmp);
        fs::create_directories(downloads / "mac");
        bundle = makeBundle(apps, 57, "1.4");
    }

    // Destroys the updater while the queue, model, reporter and fakes it was given still exist.
    void TearDown() override { updater.reset(); }

    // A signed bundle in `folder`; `customize` may change the files before signing.
    fs::path makeBundle(const fs::path& folder, std::int64_t build, const std::string& version,
                        const std::function<void(const fs::path&)>& customize = {},
                        const TestSigning::SampleBundle& base = {}) {
        // Works on a copy of `base`; the build and version arguments override whatever it held.
        auto sample = base;
        sample.build = build;
        sample.version = version;
        auto app = TestSigning::writeSampleBundle(folder, sample);
        if (customize)
            customize(app);
        CmsBundleSignature::sign(app, chain.signer);
        return app;
    }

    // A zip of a signed bundle at DOWNLOADS/mac/Pelloro-BUILD.zip; `tamper` runs after signing.
    Archive makeArchive(std::int64_t build, const std::string& version = "1.5",
                        const std::function<void(const fs::path&)>& customize = {},
                        const std::function<void(const fs::path&)>& tamper = {},
                        const std::vector<TestArchives::Entry>& extra = {},
                        const TestSigning::SampleBundle& base = {}) {
        // The counter keeps sources apart even for equal builds: two archives of 58 come from
        // source-58-1 and source-58-2.
        const auto source = temp.path() / ("source-" + std::to_string(build) + "-" + std::to_string(++made));
        auto app = makeBundle(source, build, version, customize, base);
        // Runs before zipping, so the hash and size below describe the altered bundle. They still
        // match the feed, which leaves the signature as the thing that disagrees.
        if (tamper)
            tamper(app);
        Archive archive;
        // Named by build alone, so a second archive of the same build uses the same path as the
        // first.
        archive.path = downloads / "mac" / ("Pelloro-" + std::to_string(build) + ".zip");
        TestArchives::zipFolder(app, archive.path, extra);
        archive.sha256 = AppUpdate::sha256(archive.path);
        archive.size = static_cast<std::int64_t>(fs::file_size(archive.path));
        return archive;
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // `build` and `version` are independent of what the archive contains, so a test can make the
    // feed and the bundle disagree. For build 58 the zip URL ends in /mac/Pelloro-58.zip.
    nlohmann::json feed(std::int64_t build, const Archive& archive,
                        const std::string& version = "1.5") const {
        const auto url = base() + "/mac/" + archive.path.filename().string();
        return {{"version", version},
                {"build", build},
                {"minimumSystemVersion", "14.0"},
                {"zip", {{"url", url}, {"size", archive.size}, {"sha256", archive.sha256}}},
                {"dmg",
                 {{"url", base() + "/mac/Pelloro.dmg"}, {"size", 1000}, {"sha256", std::string(64, 'a')}}}};
    }

    // Changes only the build the updater believes it is running as; the version stays 1.4 and the
    // bundle on disk isn't touched.
    Updater::Settings settingsFor(const std::string& build = "57") const {
        Updater::Settings s;
        s.version = "1.4";
        s.build = build;
        s.os = "14.5.0";
        s.bundle = bundle;
        s.bundleIdentifier = "com.pelloro.mac";
        s.site = {"http", "127.0.0.1", static_cast<std::uint16_t>(port), true};
        s.serviceDomain = "app.pelloro.example";
        s.home = temp.path();
        s.temporaryFolder = tmp;
        s.requirement = requirement;
        return s;
    }

    // The fixture's services on `on` and `client`, with none of the app's answers (relaunch, page busy,
    // full screen, terminate) set.
    Updater::Services bareServices(MainQueue& on, HttpClient& client) {
        return {.queue = on,
                .http = client,
                .wake = wake,
                .settings = settings,
                .idle = idle,
                .model = model,
                .reporter = reporter,
                .unpacker = unpacker,
                .signature = signature,
                .relaunch = {}};
    }

    // Returns the updater without storing it, and takes the client as an argument so a test can
    // supply its own.
    std::unique_ptr<Updater> make(Updater::Settings s, HttpClient& client) {
        auto services = bareServices(queue, client);
        services.relaunch = [this](const fs::path& app, const std::vector<std::string>& args,
                                   bool inBackground) {
            relaunched.push_back({app, args, inBackground});
        };
        // The answer callback is kept, not called: the test decides when the page replies, or that
        // it never does. A later question replaces an unanswered one.
        services.pageBusy = [this](std::function<void(std::optional<bool>)> answer) {
            ++busyAsked;
            busyAnswer = std::move(answer);
        };
        services.fullScreenInFront = [this] { return otherFullScreen; };
        services.terminate = [this] { ++terminated; };
        return std::make_unique<Updater>(std::move(s), std::move(services));
    }

    // The new updater is built before the assignment destroys the previous one, so both exist for
    // a moment.
    void make(Updater::Settings s) { updater = make(std::move(s), http); }

    // The events reported under `name` since the reports were last forgotten.
    std::vector<ReportEvent> reported(std::string_view name) const {
        std::vector<ReportEvent> found;
        for (const auto& event : reports.events())
            if (event.name == name)
                found.push_back(event);
        return found;
    }
    void make() { make(settingsFor()); }

    // Answers the last feed request.
    void answerFeed(const nlohmann::json& json, int status = 200) {
        // A failed ASSERT returns from this helper only; the calling test or stage carries on with
        // its next line.
        ASSERT_FALSE(http.sent().empty());
        ASSERT_TRUE(http.answer(http.sent().size() - 1, status, json.dump()));
    }

    // Delivers `archive` as the last download's body and lets the verification come back.
    void deliver(const Archive& archive, int status = 200) {
        ASSERT_FALSE(http.downloads().empty());
        const auto index = http.downloads().size() - 1;
        const auto& request = http.downloads()[index].request;
        // The request has to name an open file descriptor, since the body is written straight into
        // it.
        ASSERT_TRUE(std::holds_alternative<int>(request.target));
        const auto bytes = readAll(archive.path);
        // The bytes must be in the file before finishDownload announces the end. A short write
        // fails here instead of surfacing later as a wrong hash.
        ASSERT_EQ(::write(std::get<int>(request.target), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(http.finishDownload(index, DownloadResponse{status, {}, bytes.size()}));
        queue.runPending();
    }

    // Checks, finds `build` and stages it.
    void stage(std::int64_t build, const std::string& version = "1.5") {
        const auto archive = makeArchive(build, version);
        updater->check(AppUpdate::Reason::asked);
        answerFeed(feed(build, archive, version));
        deliver(archive);
        // The label joins version and build, so stage(58) ends at "1.5 (58)".
        ASSERT_EQ(model.update.get(), AppModel::Update::ready(version + " (" + std::to_string(build) + ")"));
    }

    // Declaration order matters: the paths below are initialised from `temp`, and `requirement`
    // from `chain`.
    TestSigning::TempFolder temp;
    TestSigning::Chain chain = TestSigning::makeChain();
    BundleSignature::Requirement requirement{std::string(TestSigning::identifier),
                                             std::string(TestSigning::team), chain.root.certificatePem};
    fs::path apps = temp.path() / "Applications";
    fs::path tmp = temp.path() / "tmp";
    fs::path downloads = temp.path() / "download";
    fs::path bundle;
    int port = 8080;
    int made = 0;

    FakeMainQueue queue;
    FakeHttpClient http;
    FakeWakeMonitor wake;
    FakeSettingsStore settings;
    FakeIdleTime idle;
    AppModel model;
    Reporter reporter;
    ReportsSince reports{reporter};
    LibarchiveUnpacker unpacker;
    CmsBundleSignature signature;

    int busyAsked = 0;
    std::function<void(std::optional<bool>)> busyAnswer;
    bool otherFullScreen = false;
    int terminated = 0;
    std::vector<Relaunched> relaunched;
    // Declared last so that it is destroyed first, even if TearDown hasn't reset it.
    std::unique_ptr<Updater> updater;
};

} // namespace pelloro::testing
