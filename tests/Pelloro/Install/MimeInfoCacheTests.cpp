// The app's line in the user's mimeinfo.cache: put first, everything else kept.
#include "Pelloro/Install/MimeInfoCache.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

constexpr std::string_view type = "x-scheme-handler/pelloro-mac";
constexpr std::string_view id = "com.pelloro.mac.desktop";

struct Case {
    const char* name;
    std::string before;
    std::string with;
    std::string without;
};

class MimeInfoCacheLine : public ::testing::TestWithParam<Case> {};

TEST_P(MimeInfoCacheLine, IsAddedFirstAndRemovedAloneKeepingEverythingElse) {
    const auto& row = GetParam();
    const auto with = MimeInfoCache::withHandler(row.before, type, id);
    EXPECT_EQ(with, row.with);
    EXPECT_EQ(MimeInfoCache::withHandler(with, type, id), with) << "a second time changes nothing";
    EXPECT_EQ(MimeInfoCache::withoutHandler(with, type, id), row.without);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MimeInfoCacheLine,
    ::testing::Values(
        Case{"NoFile", "", "[MIME Cache]\nx-scheme-handler/pelloro-mac=com.pelloro.mac.desktop;\n",
             "[MIME Cache]\n"},
        Case{"OtherTypesKept", "[MIME Cache]\ntext/plain=vim.desktop;\n",
             "[MIME Cache]\nx-scheme-handler/pelloro-mac=com.pelloro.mac.desktop;\ntext/plain=vim.desktop;\n",
             "[MIME Cache]\ntext/plain=vim.desktop;\n"},
        // An older entry of another name (a copy set up by hand) stays, after the app's own.
        Case{"OtherHandlersOfTheTypeKeptAfterIt",
             "[MIME Cache]\nx-scheme-handler/pelloro-mac=old.desktop;com.pelloro.mac.desktop;\n",
             "[MIME Cache]\nx-scheme-handler/pelloro-mac=com.pelloro.mac.desktop;old.desktop;\n",
             "[MIME Cache]\nx-scheme-handler/pelloro-mac=old.desktop;\n"},
        // The same type in another group is not the cache's line.
        Case{"OnlyTheCacheGroupCounts", "[Other]\nx-scheme-handler/pelloro-mac=x.desktop;\n",
             "[Other]\nx-scheme-handler/pelloro-mac=x.desktop;\n\n[MIME Cache]\n"
             "x-scheme-handler/pelloro-mac=com.pelloro.mac.desktop;\n",
             "[Other]\nx-scheme-handler/pelloro-mac=x.desktop;\n\n[MIME Cache]\n"},
        // A type whose name starts the same is another type.
        Case{"ALongerTypeIsAnother", "[MIME Cache]\nx-scheme-handler/pelloro-mac-x=a.desktop;",
             "[MIME Cache]\nx-scheme-handler/pelloro-mac=com.pelloro.mac.desktop;\n"
             "x-scheme-handler/pelloro-mac-x=a.desktop;\n",
             "[MIME Cache]\nx-scheme-handler/pelloro-mac-x=a.desktop;\n"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace pelloro
