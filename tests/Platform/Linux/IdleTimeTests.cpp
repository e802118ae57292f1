// Idle time from a private Xvfb's screen-saver extension, and the answer without a display.
#include "Platform/Linux/XssIdleTime.h"
#include "Support/PrivateXServer.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

TEST(XssIdleTime, ReadsTheServersIdleTimeAndInputResetsIt) {
    std::string why;
    const auto server = PrivateXServer::start(why);
    if (!server)
        GTEST_SKIP() << why;
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; the idle test moves the pointer with it";
    XssIdleTime idle(server->name());
    const auto before = idle.idleSeconds();
    ASSERT_TRUE(before.has_value());
    EXPECT_GE(*before, 0.0);
    // A fresh server counts from its start; input starts the count again, well below a minute.
    ASSERT_TRUE(server->run({"xdotool", "mousemove", "10", "10"}));
    const auto after = idle.idleSeconds();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*after, 60.0);
}

TEST(XssIdleTime, WithoutADisplayItCannotTell) {
    XssIdleTime idle(":65000");
    EXPECT_EQ(idle.idleSeconds(), std::nullopt);
    EXPECT_EQ(idle.idleSeconds(), std::nullopt);
}

} // namespace
