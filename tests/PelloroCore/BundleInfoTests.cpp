#include "PelloroCore/BundleInfo.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

using namespace std::string_literals;

TEST(BundleInfo, FactsCountOnlyAsText) {
    struct Case {
        std::string text;
        std::optional<BundleInfo> info;
    };
    const Case cases[] = {
        {R"x({"identifier":"com.pelloro.mac","version":"1.4","build":"57","notice":"(c)"})x",
         BundleInfo{"com.pelloro.mac", "1.4", "57", "(c)"}},
        // A build written as a number is no build: the running copy, the update's checks and the
        // offline check read it alike.
        {R"({"identifier":"com.pelloro.mac","version":"1.4","build":57})",
         BundleInfo{"com.pelloro.mac", "1.4", std::nullopt, std::nullopt}},
        {R"({"identifier":["com.pelloro.mac"],"version":null,"build":true,"notice":{}})", BundleInfo{}},
        {R"({})", BundleInfo{}},
        {R"(["1.4"])", std::nullopt},
        {R"({"build":"57")", std::nullopt},
        {"{\"build\":\"57\"}\0{\"build\":\"58\"}"s, std::nullopt},
        {"", std::nullopt},
};
for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BundleInfo::decode(c.text), c.info);
}
}

} // namespace
