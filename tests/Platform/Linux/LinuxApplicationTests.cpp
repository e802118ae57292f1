#include "Platform/Linux/LinuxApplication.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace pelloro {
namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// GTK starts without its OpenGL probe, and the programs the app starts later (the browser, the copy
// that replaces it after an update, WebKit's own processes) get the user's environment back.
TEST(LinuxApplication, GtkStartsWithOpenGLOffAndTheEnvironmentIsPutBackAfterwards) {
    const auto outside = environmentValue("GDK_GL");
    for (const std::optional<std::string>& before :
         {std::optional<std::string>(), std::optional<std::string>("always"),
          std::optional<std::string>("")}) {
        SCOPED_TRACE(before ? "GDK_GL=\"" + *before + "\"" : "GDK_GL unset");
        if (before)
            setenv("GDK_GL", before->c_str(), 1);
        else
            unsetenv("GDK_GL");
        std::optional<std::string> seen;
        for (const bool started : {true, false}) {
            EXPECT_EQ(LinuxApplication::withoutOpenGL([&] {
                          seen = environmentValue("GDK_GL");
                          return started;
                      }),
                      started);
            EXPECT_EQ(seen, "disable");
            EXPECT_EQ(environmentValue("GDK_GL"), before);
        }
    }
    if (outside)
        setenv("GDK_GL", outside->c_str(), 1);
    else
        unsetenv("GDK_GL");
}

} // namespace
} // namespace pelloro
