/*
 * Runs Mover on signed sample bundles in a temporary folder, with fakes for the queue, the process
 * runner and the Trash. A move does its work in the background and brings the result back through
 * the queue, so tests run the queue before they look at anything. A success leaves a verified copy
 * in an Applications folder, tells the desktop about it, starts it and quits. A failure leaves
 * what was in place before, shows a message and sends one error report. The last two tests call
 * the functions that choose the destination and the message directly.
 */
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeProcessRunner.h"
#include "Fakes/FakeTrash.h"
#include "Pelloro/Install/Mover.h"
#include "Pelloro/Install/Relaunch.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Staging/SignatureCheck.h"
#include "Pelloro/Staging/UpdateError.h"
#include "Support/ReportsSince.h"
#include "Support/TestSigning.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

using namespace pelloro;
namespace fs = std::filesystem;

namespace {

// The text for a failure that is neither about space nor about permission. It is compared
// character by character, curly apostrophe included.
const std::string genericMessage =
    "Couldn’t move Pelloro to Applications. Put Pelloro.app in the Applications folder of your home "
    "folder with your file manager.";

// A file that cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A bundle without a version gives an empty string, but a missing Info.json throws, because empty
// text is not valid JSON.
std::string versionOf(const fs::path& bundle) {
    return nlohmann::json::parse(readText(bundle / "Contents/Info.json")).value("version", "");
}

// Returns the whole listing, so a partial or temporary copy left beside the app shows up in a
// comparison. Sorted because directory iteration has no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Starts with version 1.4 in Downloads and neither Applications folder made, so a move goes to the
// user's folder. A test that wants the system's folder as the destination puts a bundle there
// first.
class MoverTest : public ::testing::Test {
protected:
    MoverTest() {
        folders.systemApplications = temp.path() / "system/Applications";
        folders.userApplications = temp.path() / "home/Applications";
        folders.downloads = temp.path() / "home/Downloads";
        source = signedBundle(*folders.downloads, "1.4");
    }

    fs::path signedBundle(const fs::path& folder, const std::string& version,
                          const std::string& identifier = std::string(TestSigning::identifier)) {
        TestSigning::SampleBundle sample;
        sample.version = version;
        sample.identifier = identifier;
        auto app = TestSigning::writeSampleBundle(folder, sample);
        // Signing has to come last, since it seals the files as they are. Tests that need a broken
        // seal change or add a file after this.
        CmsBundleSignature::sign(app, chain.signer);
        return app;
    }

    // Replaces the Mover of an earlier call, so references from before are no longer valid. Tests
    // that call the same Mover again use mover_ instead.
    Mover& mover(const fs::path& bundle) {
        mover_ = std::make_unique<Mover>(
            Mover::Services{
                .queue = queue,
                .reporter = reporter,
                .trash = trash,
                .signature = signature,
                .requirement = requirement,
                .relaunch = [this](const fs::path& app) { Relaunch::start(runner, reporter, app, {}, 4321); },
                .quit = [this] { ++quits; },
                .install =
                    [this](const fs::path& app) {
                        // Notes whether the relaunch command had already run when the install step
                        // was reached, which is how the order of the two is checked.
                        installedCopies.push_back(app);
                        startedBeforeInstall = !runner.calls().empty();
                    }},
            bundle, folders);
        return *mover_;
    }

    // Runs the move to its end.
    void move(const fs::path& bundle) {
        // Only schedules the work. Running the queue carries out the copy and delivers its result,
        // as long as no test is holding the background work back.
        mover(bundle).move(model);
        queue.runPending();
    }

    std::vector<ReportEvent> reports() const { return reported.events(); }

    // Checks everything a failed move must leave alone. Pass false for sourceSealed when the test
    // itself has added something to the source after signing, as its seal can then no longer hold.
    void expectFailed(const std::string& what, bool sourceSealed = true) {
        EXPECT_EQ(model.move.get(), AppModel::Move::failed(genericMessage)) << what;
        const auto events = reports();
        // Counts every report since the last forget(), so a test that fails several moves has to
        // forget between them.
        ASSERT_EQ(events.size(), 1u) << what;
        EXPECT_EQ(events[0].level, ReportEvent::Level::error) << what;
        EXPECT_EQ(events[0].name, "move to Applications failed") << what;
        EXPECT_EQ(events[0].props, (ReportProps{{"from", "downloads"}})) << what;
        EXPECT_TRUE(events[0].error) << what;
        EXPECT_TRUE(runner.calls().empty()) << what;
        EXPECT_EQ(quits, 0) << what;
        EXPECT_TRUE(installedCopies.empty()) << what;
        // The user's copy is untouched and still passes.
        EXPECT_TRUE(trash->trashed().empty()) << what;
        EXPECT_TRUE(fs::exists(source / "Contents/MacOS/Pelloro")) << what;
        if (sourceSealed) {
            EXPECT_NO_THROW(checkSignature(*signature, source, requirement)) << what;
        }
    }

    // Must stay the first member, because the Trash folder is placed inside it. The requirement
    // likewise takes its root certificate from the chain declared before it.
    TestSigning::TempFolder temp;
    TestSigning::Chain chain = TestSigning::makeChain();
    BundleSignature::Requirement requirement{std::string(TestSigning::identifier),
                                             std::string(TestSigning::team), chain.root.certificatePem};
    BundlePlace::Folders folders;
    fs::path source;
    AppModel model;
    FakeMainQueue queue;
    std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(temp.path() / "Trash");
    FakeProcessRunner runner;
    std::shared_ptr<const BundleSignature> signature = std::make_shared<CmsBundleSignature>();
    Reporter reporter;
    ReportsSince reported{reporter};
    int quits = 0;
    std::vector<fs::path> installedCopies;
    bool startedBeforeInstall = false;
    // Declared last so that it is destroyed before the queue, runner and counters that its
    // callbacks use.
    std::unique_ptr<Mover> mover_;
};

TEST_F(MoverTest, MovesIntoTheUsersApplicationsAndRelaunchesFromThere) {
    move(source);

    const fs::path moved = folders.userApplications / "Pelloro.app";
    EXPECT_NO_THROW(checkSignature(*signature, moved, requirement));
    // The link has to arrive as a link; a copy that followed it would leave a real folder here.
    EXPECT_EQ(fs::read_symlink(moved / "Contents/Resources/Current"), "icons");
    // Without its execute permission the moved app could not be started.
    EXPECT_NE(fs::status(moved / "Contents/MacOS/Pelloro").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(namesIn(folders.userApplications), std::vector<std::string>{"Pelloro.app"});

    EXPECT_EQ(trash->trashed(), std::vector<fs::path>{source});
    EXPECT_FALSE(fs::exists(source));
    // A success does not go back to idle: the state stays at moving while the app quits.
    EXPECT_EQ(model.move.get(), AppModel::Move::moving());
    const auto events = reports();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "moved to Applications");
    EXPECT_EQ(events[0].props, (ReportProps{{"from", "downloads"}, {"to", "user applications"}}));
    // The command names the moved copy, not the source, which is in the Trash by now.
    const std::vector<FakeProcessRunner::Call> relaunch{{"/bin/sh", Relaunch::command(moved, 4321, {})}};
    EXPECT_EQ(runner.calls(), relaunch);
    EXPECT_EQ(quits, 1);
    // The desktop knows the new copy (its entry, handler and icon) before it starts.
    EXPECT_EQ(installedCopies, std::vector<fs::path>{moved});
    EXPECT_FALSE(startedBeforeInstall);
}

TEST_F(MoverTest, ReplacesAnOlderCopyInTheSystemsApplications) {
    // Also creates the system's Applications folder, and that makes it the destination instead of
    // the user's.
    const fs::path older = signedBundle(folders.systemApplications, "1.3");
    move(source);

    EXPECT_EQ(versionOf(older), "1.4");
    EXPECT_NO_THROW(checkSignature(*signature, older, requirement));
    EXPECT_EQ(namesIn(folders.systemApplications), std::vector<std::string>{"Pelloro.app"});
    // The older copy went to the Trash under its own name, then the copy the user started.
    ASSERT_EQ(trash->trashed().size(), 2u);
    EXPECT_EQ(trash->trashed()[0].filename(), "Pelloro.app");
    // The new copy now has the old one's path, so the old version can only be read where the Trash
    // stored it.
    EXPECT_EQ(versionOf(trash->storedAt(0)), "1.3");
    EXPECT_EQ(trash->trashed()[1], source);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().props.at("to"), ReportValue("applications"));
    EXPECT_EQ(quits, 1);
}

TEST_F(MoverTest, ACopyThatFailsItsSignatureLeavesEverythingAsItWas) {
    const fs::path older = signedBundle(folders.systemApplications, "1.3");
    // The running copy was changed after it was sealed.
    TestSigning::writeFile(source / "Contents/Resources/PageStyle.css", "body { display: none; }\n");
    move(source);

    // The older copy was neither replaced nor sent to the Trash, so the new one must be checked
    // before the older one is given up.
    EXPECT_EQ(versionOf(older), "1.3");
    EXPECT_NO_THROW(checkSignature(*signature, older, requirement));
    EXPECT_EQ(namesIn(folders.systemApplications), std::vector<std::string>{"Pelloro.app"});
    EXPECT_EQ(model.move.get(), AppModel::Move::failed(genericMessage));
    EXPECT_TRUE(trash->trashed().empty());
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(runner.calls().empty());
}

TEST_F(MoverTest, SomethingElseUnderTheNameIsNeverReplaced) {
    struct Row {
        const char* what;
        // Puts something at the destination path before the move.
        std::function<void(const fs::path& destination)> arrange;
    } rows[] = {
        {"another app",
         [this](const fs::path&) { signedBundle(folders.userApplications, "9.0", "com.other.app"); }},
        {"a folder that is no bundle",
         [](const fs::path& at) { TestSigning::writeFile(at / "notes.txt", "mine\n"); }},
        {"a file", [](const fs::path& at) { TestSigning::writeFile(at, "mine\n"); }},
        {"a link to this app", [this](const fs::path& at) { fs::create_directory_symlink(source, at); }},
    };
    // One fixture serves all rows, so the last row's report, failed state and destination folder
    // are cleared first. The source can be used again because a failed move does not touch it.
    for (const auto& row : rows) {
        reported.forget();
        model.move.set(AppModel::Move::idle());
        fs::remove_all(folders.userApplications);
        fs::create_directories(folders.userApplications);
        const fs::path destination = folders.userApplications / "Pelloro.app";
        row.arrange(destination);
        // Looks at the link itself and does not follow it. In the last row a followed link would
        // be reported as a folder, and a link replaced by a real folder would go unnoticed.
        const auto before = fs::symlink_status(destination).type();

        move(source);
        expectFailed(row.what);
        EXPECT_EQ(fs::symlink_status(destination).type(), before) << row.what;
        EXPECT_EQ(namesIn(folders.userApplications), std::vector<std::string>{"Pelloro.app"}) << row.what;
    }
}

TEST_F(MoverTest, AFailureMidwayLeavesNoPartialCopy) {
    const fs::path older = signedBundle(folders.userApplications, "1.3");
    // Something the copy can't take, found after some files are copied.
    ASSERT_EQ(::mkfifo((source / "Contents/Resources/icons/pipe").c_str(), 0600), 0);
    move(source);

    // The pipe was added after signing, so the source's own seal is not checked.
    expectFailed("a pipe in the bundle", false);
    // A copy abandoned halfway would show here as a second name or, under the app's own name, as a
    // wrong version below.
    EXPECT_EQ(namesIn(folders.userApplications), std::vector<std::string>{"Pelloro.app"});
    EXPECT_EQ(versionOf(older), "1.3");
}

TEST_F(MoverTest, AnOlderCopyThatCanNotBeTrashedStaysInPlace) {
    const fs::path older = signedBundle(folders.userApplications, "1.3");
    // Refuses every path, so the move already fails at the older copy, before the user's own copy
    // is reached.
    class RefusingTrash final : public Trash {
    public:
        void trash(const fs::path& path) override {
            throw std::runtime_error("no trash for " + path.string());
        }
    };
    // Built by hand because mover() always passes the fixture's own Trash.
    mover_ = std::make_unique<Mover>(
        Mover::Services{
            .queue = queue,
            .reporter = reporter,
            .trash = std::make_shared<RefusingTrash>(),
            .signature = signature,
            .requirement = requirement,
            .relaunch = [this](const fs::path& app) { Relaunch::start(runner, reporter, app, {}, 4321); },
            .quit = [this] { ++quits; },
            .install = [this](const fs::path& app) { installedCopies.push_back(app); }},
        source, folders);
    mover_->move(model);
    queue.runPending();

    expectFailed("the Trash refuses");
    EXPECT_EQ(versionOf(older), "1.3");
    EXPECT_NO_THROW(checkSignature(*signature, older, requirement));
    // The new copy that was to take the older one's place is gone as well.
    EXPECT_EQ(namesIn(folders.userApplications), std::vector<std::string>{"Pelloro.app"});
}

TEST_F(MoverTest, AStartedCopyThatCanNotBeTrashedDoesNotStopTheMove) {
    // Only the started copy is refused. The new one is already in place by then, so the move goes
    // on, unlike with an older copy at the destination that cannot be trashed.
    trash->refuse(source, "Permission denied");
    move(source);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(fs::exists(folders.userApplications / "Pelloro.app"));
    EXPECT_EQ(quits, 1);
}

TEST_F(MoverTest, ACopyAlreadyInApplicationsThroughALinkIsNotMoved) {
    const fs::path installed = signedBundle(folders.userApplications, "1.4");
    // The link points at the Applications folder, not at the app, so the path's text does not show
    // that the app is already there. Only resolving the link does.
    fs::create_directory_symlink(folders.userApplications, temp.path() / "shortcut");
    const fs::path throughLink = temp.path() / "shortcut/Pelloro.app";

    EXPECT_TRUE(mover(throughLink).inApplications());
    // Gives "applications" for the user's folder too, whereas the report of a finished move tells
    // "user applications" apart.
    EXPECT_EQ(mover(throughLink).place(), "applications");
    move(throughLink);
    EXPECT_EQ(model.move.get(), AppModel::Move::idle());
    // The move ends before any work is scheduled, so the state never leaves idle.
    EXPECT_EQ(queue.backgroundCount(), 0u);
    EXPECT_TRUE(trash->trashed().empty());
    EXPECT_NO_THROW(checkSignature(*signature, installed, requirement));
    EXPECT_EQ(quits, 0);

    // Even asked directly, the copy refuses to land on itself.
    EXPECT_THROW(Mover::copy(throughLink, installed, *trash, *signature, requirement), std::runtime_error);
    // Source and destination are the same files here, so clearing the destination first would have
    // destroyed the only copy.
    EXPECT_NO_THROW(checkSignature(*signature, installed, requirement));
}

TEST_F(MoverTest, ASecondCallWhileMovingIsIgnoredAndAFailedMoveCanBeRetried) {
    // Keeps the first move unfinished, so that the second call really arrives while one is under
    // way.
    queue.holdBackground(true);
    // A file the seal does not list makes the signature check fail, so this first move has to
    // fail.
    TestSigning::writeFile(source / "Contents/Resources/extra.txt", "not sealed\n");
    mover(source).move(model);
    mover_->move(model);
    EXPECT_EQ(queue.backgroundCount(), 1u);
    EXPECT_EQ(model.move.get(), AppModel::Move::moving());
    // The background part does the copying, and the pending part then hands its result to the
    // Mover, so the two run in this order.
    queue.runBackground();
    queue.runPending();
    EXPECT_EQ(model.move.get().state, AppModel::Move::State::failed);

    fs::remove(source / "Contents/Resources/extra.txt");
    // The same Mover is used again, so a failure must also lift the block that made it ignore the
    // second call above.
    mover_->move(model);
    EXPECT_EQ(model.move.get(), AppModel::Move::moving());
    queue.runBackground();
    queue.runPending();
    EXPECT_EQ(quits, 1);
}

TEST_F(MoverTest, AMoverThatIsGoneIgnoresTheResult) {
    queue.holdBackground(true);
    mover(source).move(model);
    // The work is already queued and still runs. Its result must find out that the Mover is gone
    // instead of using it, and then neither starts a copy nor quits.
    mover_.reset();
    queue.runBackground();
    queue.runPending();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(runner.calls().empty());
}

TEST(MoverDestination, TheSystemFolderOnlyWhenWritable) {
    TestSigning::TempFolder temp;
    BundlePlace::Folders folders{temp.path() / "Applications", temp.path() / "home/Applications", {}};
    // A folder that does not exist counts as not writable; it is not created to find out.
    EXPECT_FALSE(Mover::systemWritable(folders));
    fs::create_directories(folders.systemApplications);
    EXPECT_TRUE(Mover::systemWritable(folders));
    // The last argument says whether the system's folder can be written to. Of the bundle's path
    // only its own name is kept.
    EXPECT_EQ(Mover::destination("/x/Pelloro.app", folders, true), temp.path() / "Applications/Pelloro.app");
    // With a slash at the end, the path's filename() is empty. Taken as it is, the destination
    // would be the Applications folder itself.
    EXPECT_EQ(Mover::destination("/x/Pelloro.app/", folders, false),
              temp.path() / "home/Applications/Pelloro.app");
}

TEST(MoverFailureMessage, ChosenByWhatWentWrong) {
    const std::string space = "Couldn’t move Pelloro: there isn’t enough space in Applications.";
    const std::string permission = "Couldn’t move Pelloro: this account can’t change Applications. Put "
                                   "Pelloro.app in the Applications folder of your home folder with your "
                                   "file manager.";
    // Holds an exception pointer so that a row can carry anything that can be thrown, even a plain
    // number.
    struct Row {
        std::exception_ptr error;
        std::string message;
    } rows[] = {
        {std::make_exception_ptr(
             fs::filesystem_error("copy", std::make_error_code(std::errc::no_space_on_device))),
         space},
        {std::make_exception_ptr(std::system_error(EDQUOT, std::generic_category(), "write")), space},
        {std::make_exception_ptr(std::runtime_error("write: No space left on device")), space},
        {std::make_exception_ptr(
             fs::filesystem_error("mkdir", std::make_error_code(std::errc::permission_denied))),
         permission},
        {std::make_exception_ptr(std::system_error(EROFS, std::generic_category(), "rename")), permission},
        {std::make_exception_ptr(std::runtime_error("Unable to trash: Operation not permitted")), permission},
        {std::make_exception_ptr(UpdateException(UpdateError::signature(6, "a sealed resource is missing"))),
         genericMessage},
        {std::make_exception_ptr(std::runtime_error("something else named Pelloro.app is in /Applications")),
         genericMessage},
        {std::make_exception_ptr(42), genericMessage},
    };
    // An error code decides where there is one: a full disk or a used-up quota means space, while
    // denied access or a read-only file system means permission. Plain runtime errors are told
    // apart by their text. What matches neither gets the general message, including the 42, which
    // is no std::exception and has no text to read.
    for (const auto& row : rows)
        EXPECT_EQ(Mover::failureMessage(row.error), row.message) << row.message;
}

} // namespace
