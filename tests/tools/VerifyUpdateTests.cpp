// `--verify-update` as a process: the verifyupdate program from the build folder, run without a
// display on signed archives and feed files in a temporary folder; the exact line and exit status.
#include "Pelloro/Staging/UpdateError.h"
#include "Pelloro/Update/VerifyCommand.h"
#include "PelloroCore/AppUpdate.h"
#include "Platform/Linux/LibarchiveUnpacker.h"
#include "Support/BuildFolder.h"
#include "Support/TestArchives.h"
#include "Support/TestSigning.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

using namespace pelloro;
namespace fs = std::filesystem;

namespace {

// The tests add the build number and the closing bracket: for build 58 the line ends in "58)".
const std::string accepted = "✓ the app accepts this update (build ";
const std::string refused = "✗ the app would refuse this update: ";

struct Outcome {
    int status = -1;
    std::string out;
};

// The usual path is bundleIn() for a signed bundle, publish() for the archive and the feed that
// describes it, run() for the program's answer, and leftovers() for what it left behind. All of it
// happens in one temporary folder per test.
class VerifyUpdate : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(program))
            GTEST_SKIP() << "verifyupdate is not built at " << program << " (build the verifyupdate target)";
        // The root of this test's own chain, which run() passes with --root unless told not to.
        TestSigning::writeFile(temp.path() / "root.pem", chain.root.certificatePem);
    }

    // Runs the program with no display and no session bus in its environment.
    Outcome run(std::vector<std::string> arguments, bool withRoot = true) {
        // This machine's kernel is no system the test feeds know; a later --os wins over this one.
        std::vector<std::string> all{program.string(), "--os", "14.5.0"};
        if (withRoot)
            all.insert(all.end(), {"--root", (temp.path() / "root.pem").string()});
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The pointers are collected only after `all` is complete. Adding a string later could
        // move the others and leave argv pointing at freed memory.
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::string path = "PATH=/usr/bin:/bin";
        // This list replaces the whole environment instead of adding to it, so nothing from the
        // caller's session reaches the program.
        char* env[] = {path.data(), nullptr};
        gchar* out = nullptr;
        gint wait = 0;
        GError* error = nullptr;
        Outcome result;
        // The temporary folder is the working directory, which is what lets a test pass plain
        // names such as update.zip. Error output is dropped; the tests judge the standard output
        // and the status.
        if (!g_spawn_sync(temp.path().c_str(), argv.data(), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                          &out, nullptr, &wait, &error)) {
            ADD_FAILURE() << "can't start verifyupdate: " << error->message;
            g_error_free(error);
            return result;
        }
        result.out = out ? out : "";
        g_free(out);
        // Ended by a signal counts as -1, which no test expects.
        result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        return result;
    }

    // The folder name keeps several bundles apart within one test. `tamper` runs after signing, so
    // whatever it changes is no longer what was signed.
    fs::path bundleIn(const std::string& folder, std::int64_t build,
                      const std::function<void(const fs::path&)>& tamper = {}) {
        TestSigning::SampleBundle sample;
        sample.build = build;
        auto app = TestSigning::writeSampleBundle(temp.path() / folder, sample);
        CmsBundleSignature::sign(app, chain.signer);
        if (tamper)
            tamper(app);
        return app;
    }

    // The archive at TEMP/update.zip and its feed at TEMP/latest.json.
    void publish(std::int64_t build, const fs::path& app, const std::vector<TestArchives::Entry>& extra = {},
                 const std::function<void(nlohmann::json&)>& edit = {}) {
        // The archive has to be written first, because the feed takes its size and SHA-256 from
        // the finished file. `extra` adds entries that aren't in the bundle's folder.
        TestArchives::zipFolder(app, archive, extra);
        const std::string host(AppUpdate::host);
        // A feed that fits the archive, so a test has to spoil only the one value it is about. The
        // dmg part has made-up values, and no such file is written.
        nlohmann::json json = {{"version", "1.5"},
                               {"build", build},
                               {"minimumSystemVersion", "14.0"},
                               {"zip",
                                {{"url", "https://" + host + "/mac/Pelloro.zip"},
                                 {"size", fs::file_size(archive)},
                                 {"sha256", AppUpdate::sha256(archive)}}},
                               {"dmg",
                                {{"url", "https://" + host + "/mac/Pelloro.dmg"},
                                 {"size", 1000},
                                 {"sha256", std::string(64, 'd')}}}};
        // Comes after all fields are filled in, so an edit can replace any of them, the computed
        // hash included.
        if (edit)
            edit(json);
        TestSigning::writeFile(feed, json.dump(2));
    }

    // Looks only at the top of the temporary folder, for names with the prefix of the
    // verification's working folders.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            if (entry.path().filename().string().starts_with(".pelloro-verify-"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path program = pelloro::buildFolder() / "verifyupdate";
    TestSigning::TempFolder temp;
    TestSigning::Chain chain = TestSigning::makeChain();
    // Each publish() writes to these same two paths, so only the latest archive and feed can be
    // run.
    fs::path archive = temp.path() / "update.zip";
    fs::path feed = temp.path() / "latest.json";
};

TEST_F(VerifyUpdate, AGoodUpdateIsAccepted) {
    publish(58, bundleIn("a", 58));
    // The feed's build 58 is one above the 57 given here, and system 14.5.0 meets the feed's
    // minimum of 14.0.
    const auto outcome = run({"--build", "57", "--os", "14.5.0", "--verify-update", archive, feed});
    EXPECT_EQ(outcome.out, accepted + "58)\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(leftovers(), testing::IsEmpty());
}

TEST_F(VerifyUpdate, RelativePathsAndASecondFlagLaterOn) {
    publish(58, bundleIn("a", 58));
    // The first flag with its two paths decides; "x" and "y" don't exist and would be refused if
    // the second one won.
    const auto outcome = run({"--verify-update", "update.zip", "latest.json", "--verify-update", "x", "y"});
    EXPECT_EQ(outcome.out, accepted + "58)\n");
    EXPECT_EQ(outcome.status, 0);
}

TEST_F(VerifyUpdate, OnePathOnlyIsNoVerification) {
    const auto outcome = run({"--verify-update", "update.zip"});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 2) << "the command answered none; the tool reports its usage";
}

TEST_F(VerifyUpdate, EachRefusalHasItsLine) {
    // One refusal to provoke. `prepare` runs in the loop and not when the table is built, and
    // `options` go before the flag.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> options;
        std::string line; // after the refusal's start
    };
    // Filled in by a `prepare` whose expected line is known only once its files exist. The cases
    // capture both strings by reference, and give an empty `line` to go with them.
    std::string digest;
    std::string tamperedLine;
    const std::string host(AppUpdate::host);
    // The cases run in this order on one shared folder, so what one leaves there is still present
    // for the next unless that one publishes anew.
    std::vector<Case> cases{
        {"wrong hash",
         [&] {
             publish(58, bundleIn("b", 58), {},
                     [](nlohmann::json& j) { j["zip"]["sha256"] = std::string(64, 'e'); });
             // The refusal names the hash of the real archive, so it is computed here from the
             // file just written.
             digest = AppUpdate::sha256(archive);
         },
         {},
         ""},
        {"upper-case hash passes",
         [&] {
             // The same digest in capitals has to pass, so this case expects acceptance. Digits
             // are unchanged by toupper(), and the cast to unsigned char is there because a
             // negative char is not allowed as its argument.
             publish(58, bundleIn("c", 58), {}, [&](nlohmann::json& j) {
                 auto sha = j["zip"]["sha256"].get<std::string>();
                 for (auto& ch : sha)
                     ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                 j["zip"]["sha256"] = sha;
             });
         },
         {},
         "(accepted)"},
        {"zip elsewhere",
         [&] {
             publish(58, bundleIn("d", 58), {},
                     [](nlohmann::json& j) { j["zip"]["url"] = "https://elsewhere.example/Pelloro.zip"; });
         },
         {},
         "the update feed is wrong: zip isn't on " + host},
        {"wrong build inside",
         [&] { publish(58, bundleIn("e", 57)); },
         {},
         "the new version isn't what the feed said: build 57, feed 58"},
        // The running app reads a build that is no text as build 0; no check may take it for build 58.
        {"build written as a number",
         [&] {
             TestSigning::SampleBundle sample;
             auto app = TestSigning::writeSampleBundle(temp.path() / "n", sample);
             // Info.json is rewritten before the signing, so the signature covers the number and
             // the case is refused for the build alone. The refusal says "build none" although the
             // file holds 58.
             TestSigning::writeFile(app / "Contents/Info.json", R"({"identifier":")" +
                                                                    std::string(TestSigning::identifier) +
                                                                    R"(","version":"1.5","build":58})");
             CmsBundleSignature::sign(app, chain.signer);
             publish(58, app);
         },
         {},
         "the new version isn't what the feed said: build none, feed 58"},
        {"zip slip",
         [&] { publish(58, bundleIn("f", 58), {{.name = "../evil", .data = "x"}}); },
         {},
         "libarchive failed (1): an entry leaves the folder: ../evil"},
        {"bad signature",
         [&] {
             // The stylesheet is changed after signing, and the archive's hash is taken after
             // that. The download therefore fits the feed, and only the signature is wrong.
             auto app = bundleIn("g", 58, [](const fs::path& a) {
                 TestSigning::writeFile(a / "Contents/Resources/PageStyle.css", "body { display: none; }\n");
             });
             // The wording of the failure comes from the check itself, so it is asked here
             // directly and its status and text are turned into the expected line. The check has
             // to fail, as its result is dereferenced next.
             const auto failure = CmsBundleSignature().verify(app, {std::string(TestSigning::identifier),
                                                                    std::string(TestSigning::team),
                                                                    chain.root.certificatePem});
             tamperedLine = UpdateError::signature(failure->status, failure->text).description();
             publish(58, app);
         },
         {},
         ""},
        {"not this build's update",
         [&] { publish(58, bundleIn("h", 58)); },
         {"--build", "58"},
         "build 58 isn't newer than this app's build 58"},
        {"newer system needed",
         [&] {
             // Everything else in this feed is in order; 15 against the 14.5.0 given below is the
             // only reason to refuse.
             publish(58, bundleIn("i", 58), {}, [](nlohmann::json& j) { j["minimumSystemVersion"] = "15"; });
         },
         {"--os", "14.5.0"},
         "it needs system version 15, this is 14.5.0"},
        {"feed not JSON", [&] { TestSigning::writeFile(feed, "<html>"); }, {}, "not JSON"},
        {"missing archive",
         [&] {
             publish(58, bundleIn("j", 58));
             // The archive stays missing for the last case too. That one still expects a line
             // about the feed, so the feed has to be read before the archive.
             fs::remove(archive);
         },
         {},
         "can't open " + archive.string() + ": No such file or directory"},
        {"missing feed",
         [&] { fs::remove(feed); },
         {},
         "can't read " + feed.string() + ": No such file or directory"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are emptied before each case; otherwise a value from an earlier case would replace
        // the expected line of this one.
        digest.clear();
        tamperedLine.clear();
        c.prepare();
        auto arguments = c.options;
        arguments.insert(arguments.end(), {"--verify-update", archive.string(), feed.string()});
        const auto outcome = run(arguments);
        if (c.line == "(accepted)") {
            EXPECT_EQ(outcome.out, accepted + "58)\n");
            EXPECT_EQ(outcome.status, 0);
            continue;
        }
        // The plain line from the table holds unless `prepare` has filled in one of the two
        // strings.
        std::string expected = refused + c.line + "\n";
        if (!digest.empty())
            expected = refused + "the download's SHA-256 is " + digest + ", not the feed's\n";
        if (!tamperedLine.empty())
            expected = refused + tamperedLine + "\n";
        // What follows "not JSON: " is left open, so only the start is compared. The second check
        // makes sure that this refusal isn't wrapped in the one for a feed with wrong values.
        if (c.line == "not JSON") {
            EXPECT_THAT(outcome.out, testing::StartsWith(refused + "not JSON: "));
            EXPECT_THAT(outcome.out, testing::Not(testing::HasSubstr("the update feed is wrong")));
        } else {
            EXPECT_EQ(outcome.out, expected);
        }
        EXPECT_EQ(outcome.status, 1);
        // A refusal has to clean up just as an acceptance does, at whatever step it came.
        EXPECT_THAT(leftovers(), testing::IsEmpty());
    }
}

TEST_F(VerifyUpdate, WithoutATrustedRootNothingIsAccepted) {
    publish(58, bundleIn("a", 58));
    // The update is the same as the accepted one; only --root is left out. The reason after the
    // colon is not compared.
    const auto outcome = run({"--verify-update", archive, feed}, false);
    EXPECT_THAT(outcome.out, testing::StartsWith(refused + "the new version's signature didn't pass (2): "));
    EXPECT_EQ(outcome.status, 1);
}

TEST_F(VerifyUpdate, ARootThatCantBeReadIsAUsageError) {
    publish(58, bundleIn("a", 58));
    // A folder is a case apart from a missing file: on Linux it can be opened for reading, and
    // only the read itself fails.
    fs::create_directory(temp.path() / "folder.pem");
    for (const auto& root : {temp.path() / "missing.pem", temp.path() / "folder.pem"}) {
        const auto outcome = run({"--root", root.string(), "--verify-update", archive, feed}, false);
        // Status 2 with no output keeps a wrong call apart from a refused update, which prints its
        // line and exits with 1.
        EXPECT_EQ(outcome.out, "") << root;
        EXPECT_EQ(outcome.status, 2) << root;
    }
}

// Calls the command inside the test process, where "none" can be seen as an empty optional and not
// only through the tool's exit status.
TEST(VerifyCommand, AnswersNoneUnlessAskedWithTwoPaths) {
    std::ostringstream out;
    const LibarchiveUnpacker unpacker;
    const CmsBundleSignature signature;
    const VerifyCommand::Context context{
        .build = "57", .os = "14.5.0", .unpacker = unpacker, .signature = signature};
    EXPECT_EQ(VerifyCommand::run({"pelloro"}, context, out), std::nullopt);
    EXPECT_EQ(VerifyCommand::run({"pelloro", "--show"}, context, out), std::nullopt);
    EXPECT_EQ(VerifyCommand::run({"pelloro", "--verify-update", "a.zip"}, context, out), std::nullopt);
    // The stream is shared by all the calls, so it has to be still empty here for the last
    // comparison to show just one line.
    EXPECT_EQ(out.str(), "");
    // Neither path exists, and the line names the feed: it is the first of the two to be read.
    EXPECT_EQ(VerifyCommand::run({"pelloro", "--verify-update", "/no/a.zip", "/no/f.json"}, context, out), 1);
    EXPECT_EQ(out.str(), refused + "can't read /no/f.json: No such file or directory\n");
}

} // namespace
