#include "Fakes/CapturingLogSink.h"
#include "Platform/Linux/GLibLogSink.h"
#include "Platform/Linux/Ownership.h"

#include <cstdio>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace pelloro {
namespace {

struct RedactCase {
    const char* message;
    const char* logged;
};

class LogRedact : public ::testing::TestWithParam<RedactCase> {};

TEST_P(LogRedact, AddressesLoseQueryFragmentAndCredentials) {
    EXPECT_EQ(Log::redact(GetParam().message), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogRedact,
    ::testing::Values(RedactCase{"no address here: a=1?b#c", "no address here: a=1?b#c"},
                      RedactCase{"load failed https://mail.example.com/inbox?session=s3cret#top: timed out",
                                 "load failed https://mail.example.com/inbox: timed out"},
                      RedactCase{"HTTPS://Mail.Example.com:8443/a/b?x=1",
                                 "HTTPS://Mail.Example.com:8443/a/b"},
                      RedactCase{"ws live wss://live.example.com/socket?ticket=abc closed",
                                 "ws live wss://live.example.com/socket closed"},
                      RedactCase{"https://host?only-query", "https://host"},
                      RedactCase{"https://host#only-fragment", "https://host"},
                      RedactCase{"sign-in ended at pelloro-mac://done?token=t0k&return=/inbox",
                                 "sign-in ended at pelloro-mac://done"},
                      RedactCase{"callback pelloro-mac:done?token=t0k", "callback pelloro-mac:done"},
                      RedactCase{"proxy http://user:pa55@host:3128/x?y", "proxy http://host:3128/x"},
                      RedactCase{"two: http://a.test/1?k=1 and http://b.test/2#f end",
                                 "two: http://a.test/1 and http://b.test/2 end"},
                      RedactCase{"quoted \"https://h.test/p?q=1\" and <https://h.test/r?s=2>",
                                 "quoted \"https://h.test/p\" and <https://h.test/r>"},
                      RedactCase{"(url=https://h.test/p?q=secret).", "(url=https://h.test/p)."},
                      RedactCase{"joined https://a.test/x,https://u:pw@b.test/y",
                                 "joined https://a.test/x,https://b.test/y"},
                      RedactCase{"nested https://a.test/?next=https://b.test/?t=1", "nested https://a.test/"},
                      RedactCase{"file:///tmp/a?b stays a file", "file:///tmp/a stays a file"},
                      RedactCase{"ratio 3:4 and time 10:30://", "ratio 3:4 and time 10:30://"},
                      RedactCase{"https://h.test/?a=b,c;d", "https://h.test/"}, RedactCase{"", ""},
                      RedactCase{"https://", "https://"}));

TEST(Log, ChannelsWriteTheirCategoryAndLevelThroughTheInstalledSinkRedacted) {
    auto log = CapturingLogSink::install();
    Log::app.info("launched");
    Log::panel.notice("shown");
    Log::web.error("page failed https://h.test/inbox?sid=1");
    Log::report.fault("reports not saved");
    Log::app.debug("detail");
    const std::vector<CapturingLogSink::Line> expected = {
        {LogLevel::info, "app", "launched"},
        {LogLevel::notice, "panel", "shown"},
        {LogLevel::error, "web", "page failed https://h.test/inbox"},
        {LogLevel::fault, "report", "reports not saved"},
        {LogLevel::debug, "app", "detail"},
    };
    EXPECT_EQ(log->lines(), expected);
    EXPECT_TRUE(log->contains(LogLevel::error, "web", "page failed"));
    EXPECT_FALSE(log->contains("sid="));
}

TEST(Log, ScopedSinksNestAndPutThePreviousSinkBack) {
    auto outer = CapturingLogSink::install();
    {
        auto inner = CapturingLogSink::install();
        Log::app.info("inner");
        EXPECT_TRUE(inner->contains("inner"));
    }
    Log::app.info("outer");
    EXPECT_EQ(outer->lines().size(), 1u);
    EXPECT_TRUE(outer->contains("outer"));
}

// GLib's writer goes to the journal or to standard error; this captures standard error in a file.
TEST(GLibLogSink, WritesTheDomainCategoryAndMessageToStandardError) {
    if (g_log_writer_is_journald(STDERR_FILENO))
        GTEST_SKIP() << "standard error is the journal here; the plain-text form cannot be read back";
    char path[] = "/tmp/pelloro-log-XXXXXX";
    const UniqueFd file(mkstemp(path));
    ASSERT_TRUE(file);
    std::fflush(stderr);
    UniqueFd saved(dup(STDERR_FILENO));
    ASSERT_TRUE(saved);
    dup2(file.get(), STDERR_FILENO);
    {
        ScopedLogSink scope(std::make_shared<GLibLogSink>());
        Log::report.error("reports not sent (1): https://h.test/api/mac/report?x=1 refused");
    }
    std::fflush(stderr);
    dup2(saved.get(), STDERR_FILENO);
    saved.reset();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    EXPECT_NE(text.str().find("com.pelloro.mac"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("report: reports not sent (1): https://h.test/api/mac/report refused"),
              std::string::npos)
        << text.str();
}

} // namespace
} // namespace pelloro
