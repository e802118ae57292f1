/*
 * Exercises a bounded, ordered memory of notice ids, from the first sighting through its JSON form
 * and back. firstTime answers whether an id is new and appends it, dropping the oldest id once the
 * list is full. Two ways lead back from storage: decoding throws on a malformed value, while
 * restore turns the same value, or none, into an empty memory.
 */
#include "PelloroCore/NoticeDecoding.h"
#include "PelloroCore/ShownNotices.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

TEST(ShownNotices, RemembersEachIdOnce) {
    ShownNotices shown;
    EXPECT_TRUE(shown.firstTime("a"));
    EXPECT_TRUE(shown.firstTime("b"));
    EXPECT_FALSE(shown.firstTime("a"));
    EXPECT_FALSE(shown.firstTime("b"));
    // Ids compare by exact text, so "A" is not a repeat of "a".
    EXPECT_TRUE(shown.firstTime("A"));
    EXPECT_EQ(shown.ids, (std::vector<std::string>{"a", "b", "A"}));
}

TEST(ShownNotices, RollsOffTheOldestPastCapacity) {
    ShownNotices shown;
    // The 301 ids id0 to id300 are one more than fits, so only id0 is dropped and id1 becomes the
    // front.
    for (int i = 0; i < 301; ++i)
        ASSERT_TRUE(shown.firstTime("id" + std::to_string(i)));
    ASSERT_EQ(shown.ids.size(), ShownNotices::capacity);
    EXPECT_EQ(shown.ids.front(), "id1");
    EXPECT_EQ(shown.ids.back(), "id300");
    // A repeat leaves the list as it was. The forgotten id0 then counts as new, and adding it
    // pushes out id1, which leaves id2 in front.
    EXPECT_FALSE(shown.firstTime("id1"));
    EXPECT_TRUE(shown.firstTime("id0"));
    EXPECT_EQ(shown.ids.front(), "id2");
    EXPECT_EQ(shown.ids.size(), ShownNotices::capacity);
}

TEST(ShownNotices, StoredFormReadsBack) {
    ShownNotices shown;
    shown.firstTime("m-1");
    shown.firstTime("m-\"2\"");
    EXPECT_EQ(shown.encoded(), R"({"ids":["m-1","m-\"2\""]})");
    EXPECT_EQ(NoticeDecoding::decode<ShownNotices>(shown.encoded()), shown);
    EXPECT_EQ(NoticeDecoding::decode<ShownNotices>(R"({"ids":[],"other":1})"), ShownNotices{});
}

TEST(ShownNotices, CorruptStoredValuesStartEmpty) {
    for (const char* stored : {"", "{}", R"({"Ids":["a"]})", R"({"ids":null})", R"({"ids":"a"})",
                               R"({"ids":["a",1]})", R"(["a"])", "{\"ids\":[\"a\"", "\xff"}) {
        EXPECT_THROW(NoticeDecoding::decode<ShownNotices>(stored), DecodeError) << stored;
        EXPECT_EQ(ShownNotices::restore(std::string(stored)), ShownNotices{}) << stored;
    }
    EXPECT_EQ(ShownNotices::restore(std::nullopt), ShownNotices{});
    EXPECT_EQ(ShownNotices::restore(R"({"ids":["x"]})").ids, std::vector<std::string>{"x"});
}

TEST(ShownNotices, AnOverlongStoredListKeepsItsNewestIds) {
    nlohmann::json ids = nlohmann::json::array();
    // The list is cut from the front: of id0 to id304, the first five go and id5 to id304 stay.
    for (int i = 0; i < 305; ++i)
        ids.push_back("id" + std::to_string(i));
    auto shown = ShownNotices::decode(nlohmann::json{{"ids", ids}});
    ASSERT_EQ(shown.ids.size(), ShownNotices::capacity);
    EXPECT_EQ(shown.ids.front(), "id5");
    EXPECT_EQ(shown.ids.back(), "id304");
}

TEST(ShownNotices, AnIdThatIsNotTextIsStoredNotLost) {
    ShownNotices shown;
    shown.firstTime("ok");
    // The byte 0xff can't occur in UTF-8, which JSON text needs. It is stored as the replacement
    // character U+FFFD, so the id that comes back no longer equals the one passed in, but its
    // neighbours survive.
    shown.firstTime("bad\xff");
    auto restored = ShownNotices::restore(shown.encoded());
    EXPECT_EQ(restored.ids, (std::vector<std::string>{"ok", "bad\uFFFD"}));
}

} // namespace
