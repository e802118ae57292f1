/*
 * Guards the stored form of the settings, so that a file on disk keeps its meaning from version to
 * version. One sample file serves both directions: it is read through the typed keys, and then the
 * same values are written into an empty store that must end up equal to it. A last test covers
 * values that are missing or of the wrong JSON type. A new key belongs in the sample and in both
 * the read and the write test.
 */
#include "Fakes/FakeSettingsStore.h"
#include "Pelloro/Model/SettingsKeys.h"

#include <gtest/gtest.h>

using namespace pelloro;
namespace Keys = pelloro::SettingsKeys;

namespace {

using nlohmann::json;

// A settings file as earlier versions wrote it, every key set to something other than what missing reads
// as: it must read the same with every later version.
const json earlierFile = {
    {"install", "0b7e3f5c-2d4a-4c1e-9f6b-8a1d2c3e4f50"},
    {"firstRunDone", true},
    {"showInMenuBar", false},
    {"shortcut", {{"keyCode", 46}, {"modifiers", 9}}},
    {"pageZoom", 1.2},
    {"openAtLoginDecided", true},
    {"updatingFrom", {{"from", "1"}, {"to", "2"}, {"version", "1.1"}, {"how", "restart"}}},
    {"panelPlacement", "placed"},
    {"panel.keepOpen", true},
    {"macDeviceId", "device-7"},
    {"macDeviceRemoved", true},
    {"liveLastHeard", "2026-01-02T03:04:05.678Z"},
    {"shownNotices", "m1 m2"},
    {"postedNotifications", json::array({{{"request", "message-m1"}}})},
    {"notificationsAsked", true},
};

TEST(SettingsKeys, AFileAnEarlierVersionStoredReadsUnderTheSameNames) {
    const FakeSettingsStore settings(earlierFile);
    EXPECT_EQ(Keys::installId.read(settings), earlierFile["install"]);
    EXPECT_TRUE(Keys::firstRunDone.read(settings));
    EXPECT_FALSE(Keys::showInMenuBar.read(settings));
    EXPECT_EQ(Keys::shortcut.read(settings), earlierFile["shortcut"]);
    // Compared as a JSON value, since the key does not hand out a plain double.
    EXPECT_EQ(Keys::pageZoom.read(settings), json(1.2));
    EXPECT_TRUE(Keys::openAtLoginDecided.read(settings));
    EXPECT_EQ(Keys::updatingFrom.read(settings), earlierFile["updatingFrom"]);
    EXPECT_EQ(Keys::panelPlacement.read(settings), "placed");
    // The name in the file is not always the constant's: this one is stored as panel.keepOpen, and
    // the two device keys below as macDeviceId and macDeviceRemoved.
    EXPECT_TRUE(Keys::panelKeepOpen.read(settings));
    EXPECT_EQ(Keys::deviceId.read(settings), "device-7");
    EXPECT_TRUE(Keys::deviceRemoved.read(settings));
    EXPECT_EQ(Keys::liveLastHeard.read(settings), "2026-01-02T03:04:05.678Z");
    EXPECT_EQ(Keys::shownNotices.read(settings), "m1 m2");
    EXPECT_EQ(Keys::postedNotifications.read(settings), earlierFile["postedNotifications"]);
    EXPECT_TRUE(Keys::notificationsAsked.read(settings));
}

TEST(SettingsKeys, WritesStoreTheSameFormEarlierVersionsRead) {
    FakeSettingsStore settings;
    Keys::installId.write(settings, earlierFile["install"].get<std::string>());
    Keys::firstRunDone.write(settings, true);
    Keys::showInMenuBar.write(settings, false);
    Keys::shortcut.write(settings, earlierFile["shortcut"]);
    Keys::pageZoom.write(settings, 1.2);
    Keys::openAtLoginDecided.write(settings, true);
    Keys::updatingFrom.write(settings, earlierFile["updatingFrom"]);
    Keys::panelPlacement.write(settings, "placed");
    Keys::panelKeepOpen.write(settings, true);
    Keys::deviceId.write(settings, "device-7");
    Keys::deviceRemoved.write(settings, true);
    Keys::liveLastHeard.write(settings, "2026-01-02T03:04:05.678Z");
    Keys::shownNotices.write(settings, "m1 m2");
    Keys::postedNotifications.write(settings, earlierFile["postedNotifications"]);
    Keys::notificationsAsked.write(settings, true);
    // Compares the whole store, so a renamed key, an extra one or a value of another type fails
    // here even if the read test passes.
    EXPECT_EQ(settings.all(), earlierFile);
}

TEST(SettingsKeys, MissingOrMistypedValuesReadAsTheirFallback) {
    // The first file is empty, the second holds a wrong type under each key read below; both must
    // give the same results.
    for (const json& file : {json::object(), json{{"firstRunDone", "yes"},
                                                  {"showInMenuBar", 0},
                                                  {"panel.keepOpen", "true"},
                                                  {"macDeviceId", 7},
                                                  {"panelPlacement", json::array()}}}) {
        SCOPED_TRACE(file.dump());
        const FakeSettingsStore settings(file);
        EXPECT_FALSE(Keys::firstRunDone.read(settings));
        // The fallback here is true, so this also shows that a stored 0 is not converted to false.
        EXPECT_TRUE(Keys::showInMenuBar.read(settings));
        EXPECT_FALSE(Keys::panelKeepOpen.read(settings));
        // The stored 7 is not turned into the text "7"; a wrong type counts as no value.
        EXPECT_EQ(Keys::deviceId.read(settings), std::nullopt);
        EXPECT_EQ(Keys::panelPlacement.read(settings), std::nullopt);
    }
}

} // namespace
