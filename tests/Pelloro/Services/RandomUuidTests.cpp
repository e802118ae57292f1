#include "Pelloro/Services/RandomUuid.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

TEST(RandomUuid, IsARandomVersion4InTheLettersAsked) {
    const auto id = newUuid();
    EXPECT_TRUE(Uuid::isLowerCase(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    EXPECT_NE(newUuid(), id);

    const auto upper = newUuid(Uuid::Letters::upper);
    EXPECT_EQ(upper.size(), 36u);
    EXPECT_EQ(upper.find_first_of("abcdef"), std::string::npos) << upper;
    EXPECT_EQ(upper[14], '4') << upper;
}

} // namespace
} // namespace pelloro
