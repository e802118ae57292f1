/*
 * Drives LoginItem with a fake settings store and a fake login item service, and checks the state
 * it shows in AppModel, the registrations it makes and the reports it sends. Constructing a
 * LoginItem stands for a launch: from an Applications folder with no decision stored, it registers
 * once and stores openAtLoginDecided. After that, set switches the item and refresh reads the
 * service's record again. The tests change the fake's fields between calls to act out failures and
 * changes made elsewhere.
 */
#include "Fakes/FakeLoginItemService.h"
#include "Fakes/FakeSettingsStore.h"
#include "Pelloro/Install/LoginItem.h"
#include "Pelloro/Services/Reporter.h"
#include "Support/ReportsSince.h"
#include "Support/TestSigning.h"

#include <gtest/gtest.h>

using namespace pelloro;
namespace fs = std::filesystem;
using Status = LoginItemService::Status;

namespace {

// The model, settings and service outlive each LoginItem, so a second start() in one test sees
// what the first one stored, like a later launch of the app.
class LoginItemTest : public ::testing::Test {
protected:
    LoginItemTest() {
        folders.systemApplications = temp.path() / "Applications";
        folders.userApplications = temp.path() / "home/Applications";
        // ApplicationsOld begins with the same letters as Applications, so a plain text prefix
        // check would wrongly count it as inside.
        for (const auto& folder : {folders.systemApplications, folders.userApplications, downloads,
                                   temp.path() / "ApplicationsOld"})
            fs::create_directories(folder / "Pelloro.app");
    }
    // The new item is built before the old one is destroyed, so both exist for a moment. A
    // reference from an earlier call is no longer valid afterwards.
    LoginItem& start(const fs::path& bundle) {
        login = std::make_unique<LoginItem>(model, settings, service, reporter, bundle, folders);
        return *login;
    }

    std::vector<ReportEvent> reports() const { return reported.events(); }

    // Must stay the first member: downloads is built from its path, and members are initialised in
    // the order they are declared.
    TestSigning::TempFolder temp;
    BundlePlace::Folders folders;
    fs::path downloads = temp.path() / "home/Downloads";
    AppModel model;
    FakeSettingsStore settings;
    FakeLoginItemService service;
    Reporter reporter;
    ReportsSince reported{reporter};
    // Declared last so that it is destroyed first, while the model, service and reporter it was
    // given still exist.
    std::unique_ptr<LoginItem> login;
};

TEST_F(LoginItemTest, TheFirstLaunchDecidesOnlyFromApplications) {
    struct Row {
        const char* what;
        fs::path bundle;
        bool decidedBefore;
        bool approvalNeeded;
        // Empty lets the registration succeed; a text makes it fail with that message.
        std::optional<std::string> failRegister;
        LoginItemState state;
        int registers;
        // Empty means the key was never stored, so the next launch still counts as the first. It
        // is true even in the row where registering fails: the attempt itself settles the
        // decision.
        std::optional<bool> decidedAfter;
        // The event's level and name with a space between, joined the same way below.
        std::string report; // "" for none
    } rows[] = {
        {"first launch from the system's Applications",
         folders.systemApplications / "Pelloro.app",
         false,
         false,
         {},
         LoginItemState::on,
         1,
         true,
         "step open at login on"},
        {"first launch from the user's Applications",
         folders.userApplications / "Pelloro.app",
         false,
         false,
         {},
         LoginItemState::on,
         1,
         true,
         "step open at login on"},
        {"a desktop that asks for approval",
         folders.systemApplications / "Pelloro.app",
         false,
         true,
         {},
         LoginItemState::needsApproval,
         1,
         true,
         "step open at login on"},
        {"an entry that can't be written", folders.systemApplications / "Pelloro.app", false, false,
         "disk full", LoginItemState::failed, 1, true, "error open at login failed"},
        {"first launch from Downloads",
         downloads / "Pelloro.app",
         false,
         false,
         {},
         LoginItemState::notInApplications,
         0,
         std::nullopt,
         ""},
        {"a sibling of Applications",
         temp.path() / "ApplicationsOld/Pelloro.app",
         false,
         false,
         {},
         LoginItemState::notInApplications,
         0,
         std::nullopt,
         ""},
        {"a later launch after the user turned it off",
         folders.systemApplications / "Pelloro.app",
         true,
         false,
         {},
         LoginItemState::off,
         0,
         true,
         ""},
    };
    // Each row gets its own model, settings and service, so no decision carries over. Only the
    // reporter is shared, which is why its events are forgotten first.
    for (const auto& row : rows) {
        reported.forget();
        AppModel fresh;
        FakeSettingsStore stored;
        // For a first launch the key is left out altogether, not stored as false.
        if (row.decidedBefore)
            stored.set("openAtLoginDecided", true);
        FakeLoginItemService record;
        record.approvalNeeded = row.approvalNeeded;
        record.failRegister = row.failRegister;
        // The constructor does all the work under test; nothing is called on the item afterwards.
        LoginItem item(fresh, stored, record, reporter, row.bundle, folders);

        EXPECT_EQ(fresh.loginItem.get(), row.state) << row.what;
        EXPECT_EQ(record.registers, row.registers) << row.what;
        EXPECT_EQ(stored.get<bool>("openAtLoginDecided"), row.decidedAfter) << row.what;
        if (row.report.empty()) {
            EXPECT_TRUE(reports().empty()) << row.what;
            continue;
        }
        const auto events = reports();
        ASSERT_EQ(events.size(), 1u) << row.what;
        const auto& event = events[0];
        EXPECT_EQ(std::string(ReportEvent::rawValue(event.level)) + " " + event.name, row.report) << row.what;
        EXPECT_EQ(event.props.at("source"), ReportValue("first launch")) << row.what;
        // The name "open at login failed" does not tell which way the switch was going, so the
        // error carries that in "on".
        if (event.level == ReportEvent::Level::error) {
            EXPECT_EQ(event.props.at("on"), ReportValue(true)) << row.what;
            ASSERT_TRUE(event.error) << row.what;
            EXPECT_EQ(event.error->message, "disk full") << row.what;
        }
    }
}

TEST_F(LoginItemTest, AMoveIntoApplicationsTurnsItOnAtTheNextLaunch) {
    // A launch from Downloads stores no decision, so the launch from Applications below is still
    // treated as the first.
    start(downloads / "Pelloro.app");
    EXPECT_EQ(service.registers, 0);
    start(folders.systemApplications / "Pelloro.app");
    EXPECT_EQ(service.registers, 1);
    EXPECT_EQ(model.loginItem.get(), LoginItemState::on);
}

TEST_F(LoginItemTest, SwitchingFromSettings) {
    start(folders.systemApplications / "Pelloro.app");
    // Drops the first launch's own report, so the count below covers the switch alone.
    reported.forget();

    login->set(false, "settings");
    EXPECT_EQ(model.loginItem.get(), LoginItemState::off);
    EXPECT_EQ(service.current, Status::notRegistered);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].name, "open at login off");
    EXPECT_EQ(reports()[0].props, (ReportProps{{"source", "settings"}}));

    login->set(true, "settings");
    EXPECT_EQ(model.loginItem.get(), LoginItemState::on);
    EXPECT_EQ(reports().back().name, "open at login on");
}

TEST_F(LoginItemTest, AFailedSwitchStaysFailedUntilASuccess) {
    start(folders.systemApplications / "Pelloro.app");
    reported.forget();
    service.failUnregister = "Permission denied";

    login->set(false, "settings");
    EXPECT_EQ(model.loginItem.get(), LoginItemState::failed);
    // turningOn is what was asked for, and registered is what the service holds now. The first
    // launch registered the app, so it is still true here.
    EXPECT_EQ(model.loginItemFailure.get(), (LoginItemFailure{.turningOn = false, .registered = true}))
        << "turning it off failed, and the app still opens at login";
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].level, ReportEvent::Level::error);
    EXPECT_EQ(reports()[0].name, "open at login failed");
    EXPECT_EQ(reports()[0].props, (ReportProps{{"on", false}, {"source", "settings"}}));

    // The record was removed meanwhile by other means: refreshing keeps the failure shown, and what
    // is registered now.
    service.current = Status::notRegistered;
    login->refresh();
    EXPECT_EQ(model.loginItem.get(), LoginItemState::failed);
    EXPECT_EQ(model.loginItemFailure.get(), (LoginItemFailure{.turningOn = false, .registered = false}));
    // Without a failure this record would show as off. A refresh must not clear a failure; only a
    // switch that works does.
    service.current = Status::notFound;
    login->refresh();
    EXPECT_EQ(model.loginItem.get(), LoginItemState::failed);

    service.failUnregister.reset();
    // The record is already gone at this point, and turning it off still counts as a success that
    // clears the failure.
    login->set(false, "settings");
    EXPECT_EQ(model.loginItem.get(), LoginItemState::off);
}

TEST_F(LoginItemTest, AFailedTurnOnLeavesNothingRegistered) {
    start(folders.systemApplications / "Pelloro.app");
    // The launch has already registered the app, so it is turned off first; otherwise registered
    // would not be false below.
    login->set(false, "settings");
    service.failRegister = "disk full";
    login->set(true, "settings");
    EXPECT_EQ(model.loginItem.get(), LoginItemState::failed);
    EXPECT_EQ(model.loginItemFailure.get(), (LoginItemFailure{.turningOn = true, .registered = false}));
}

TEST_F(LoginItemTest, AFailureWhileApprovalIsPendingShowsApproval) {
    start(folders.systemApplications / "Pelloro.app");
    reported.forget();
    service.failRegister = "needs approval";
    // Set after start(), because the launch registers the app and leaves its own status in the
    // record.
    service.current = Status::requiresApproval;
    login->set(true, "settings");
    // A pending approval wins over the failed call: the state asks for approval, and the report is
    // a step rather than an error.
    EXPECT_EQ(model.loginItem.get(), LoginItemState::needsApproval);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].level, ReportEvent::Level::step);
    EXPECT_EQ(reports()[0].name, "open at login needs approval");
}

TEST_F(LoginItemTest, RefreshFollowsTheRecord) {
    start(folders.systemApplications / "Pelloro.app");
    struct Row {
        Status status;
        LoginItemState state;
    } rows[] = {{Status::notRegistered, LoginItemState::off},
                {Status::enabled, LoginItemState::on},
                {Status::requiresApproval, LoginItemState::needsApproval},
                {Status::notFound, LoginItemState::off}};
    // No switch has failed here, so the record alone decides the state. A record that is not found
    // shows as off, the same as one that is not registered.
    for (const auto& row : rows) {
        service.current = row.status;
        login->refresh();
        EXPECT_EQ(model.loginItem.get(), row.state) << static_cast<int>(row.status);
    }
}

TEST_F(LoginItemTest, AnEntryForAnotherCopyIsPointedAtThisOne) {
    start(folders.systemApplications / "Pelloro.app");
    // The launch has already registered once, so the refresh is measured against this count.
    const int before = service.registers;
    service.current = Status::otherCopy;
    // A refresh can write as well as read: a record of another copy makes it register this one.
    login->refresh();
    EXPECT_EQ(service.registers, before + 1);
    EXPECT_EQ(service.current, Status::enabled);
    EXPECT_EQ(model.loginItem.get(), LoginItemState::on);

    // It can't be rewritten: shown as off, and the entry is left as it was.
    service.current = Status::otherCopy;
    service.failRegister = "read-only";
    login->refresh();
    // A failed set shows as failed, but a failed rewrite during a refresh shows as off.
    EXPECT_EQ(model.loginItem.get(), LoginItemState::off);
    EXPECT_EQ(service.current, Status::otherCopy);
}

TEST_F(LoginItemTest, ACopyOutsideApplicationsLeavesEveryEntryAlone) {
    // The same record that a refresh from Applications would rewrite. From Downloads, where the
    // app is comes before what the record says.
    service.current = Status::otherCopy;
    start(downloads / "Pelloro.app");
    EXPECT_EQ(service.registers, 0);
    EXPECT_EQ(model.loginItem.get(), LoginItemState::notInApplications);
}

} // namespace
