// The configuration made at launch: the development overrides and their loopback rule, the bundle's
// information, the installation id kept across runs, the system version and the user agent.
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeSettingsStore.h"
#include "Pelloro/Services/Config.h"
#include "PelloroCore/ProductConfig.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pelloro {
namespace {

using nlohmann::json;

Config::Sources sources(SettingsStore& settings, Config::Environment environment = {},
                        std::filesystem::path executable = "/usr/local/bin/pelloro-dev") {
    return {settings, std::move(executable), std::move(environment), "6.1.0-18-amd64"};
}

std::string builtBase() {
    std::string base(product::serviceBase);
    while (base.ends_with('/'))
        base.pop_back();
    return base;
}

TEST(Config, TheServiceBaseTakesTheOverrideOnlyWherePlainHttpStaysOnThisMachine) {
    struct Case {
        std::string wanted;
        std::optional<std::string> base; // none: the build's value stays
        std::string host;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", "127.0.0.1"},
        {"http://127.200.3.4:1", "http://127.200.3.4:1", "127.200.3.4"},
        {"http://[::1]:9000", "http://[::1]:9000", "[::1]"},
        {"http://LocalHost:3000/", "http://localhost:3000", "localhost"},
        {"https://staging.pelloro.example/", "https://staging.pelloro.example", "staging.pelloro.example"},
        {"https://Staging.Pelloro.Example:443", "https://staging.pelloro.example", "staging.pelloro.example"},
        {"https://staging.pelloro.example:8443", "https://staging.pelloro.example:8443",
         "staging.pelloro.example"},
        // Plain http anywhere else would carry the session cookie in the clear.
        {"http://staging.pelloro.example", std::nullopt, ""},
        {"http://127.0.0.1.evil.example", std::nullopt, ""},
        {"http://localhost.evil.example", std::nullopt, ""},
        {"http://128.0.0.1", std::nullopt, ""},
        {"http://[::2]", std::nullopt, ""},
        {"http://0x7f.0.0.1", std::nullopt, ""},
        // Nothing but scheme, host and port.
        {"http://user:secret@127.0.0.1", std::nullopt, ""},
        {"http://127.0.0.1/api", std::nullopt, ""},
        {"http://127.0.0.1/?x=1", std::nullopt, ""},
        {"http://127.0.0.1:99999", std::nullopt, ""},
        {"ftp://127.0.0.1", std::nullopt, ""},
        {"127.0.0.1:8080", std::nullopt, ""},
        {"not an address", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        FakeSettingsStore settings;
        auto log = CapturingLogSink::install();
        const Config config(sources(settings, {.base = c.wanted}));
        if (c.base) {
            EXPECT_EQ(config.base(), *c.base);
            EXPECT_EQ(config.baseHost(), c.host);
            EXPECT_TRUE(log->contains(LogLevel::notice, "app", "PELLORO_BASE in use"));
        } else {
            EXPECT_EQ(config.base(), builtBase());
            EXPECT_TRUE(log->contains(LogLevel::notice, "app", "PELLORO_BASE ignored"));
        }
    }
}

TEST(Config, WithoutOverridesTheBuildsValuesStand) {
    FakeSettingsStore settings;
    auto log = CapturingLogSink::install();
    const Config config(sources(settings, {.base = "", .downloadHost = std::nullopt}));
    EXPECT_EQ(config.base(), builtBase());
    EXPECT_FALSE(config.base().ends_with('/'));
    EXPECT_EQ(config.downloadHost(), (Config::DownloadHost{"https", std::string(product::downloadHost), {}}));
    EXPECT_EQ(config.downloadHost().origin(), "https://" + std::string(product::downloadHost));
    EXPECT_FALSE(log->contains("PELLORO_"));
}

TEST(Config, TheDownloadHostFollowsTheSameRuleAndKeepsItsPortForTheUpdater) {
    struct Case {
        std::string wanted;
        std::optional<Config::DownloadHost> host;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8081", Config::DownloadHost{"http", "127.0.0.1", 8081}},
        {"http://localhost:8081/", Config::DownloadHost{"http", "localhost", 8081}},
        {"mirror.pelloro.example", Config::DownloadHost{"https", "mirror.pelloro.example", {}}},
        {"mirror.pelloro.example:8443", Config::DownloadHost{"https", "mirror.pelloro.example", 8443}},
        {"http://mirror.pelloro.example", std::nullopt},
        {"http://127.0.0.1/mac", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        FakeSettingsStore settings;
        auto log = CapturingLogSink::install();
        const Config config(sources(settings, {.downloadHost = c.wanted}));
        const auto expected =
            c.host.value_or(Config::DownloadHost{"https", std::string(product::downloadHost), {}});
        EXPECT_EQ(config.downloadHost(), expected);
        EXPECT_EQ(log->contains(LogLevel::notice, "app", "PELLORO_DOWNLOAD_HOST ignored"), !c.host);
    }

    FakeSettingsStore settings;
    const Config local(sources(settings, {.downloadHost = "http://127.0.0.1:8081"}));
    EXPECT_EQ(local.downloadHost().origin(), "http://127.0.0.1:8081");
    const auto site = local.downloadHost().site();
    EXPECT_EQ(site.scheme, "http");
    EXPECT_EQ(site.host, "127.0.0.1");
    EXPECT_EQ(site.port, 8081);
}

class ConfigBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("pelloro-config-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(bundle() / "Contents" / "MacOS");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path bundle() const { return folder_ / "Pelloro.app"; }
    std::filesystem::path executable() const { return bundle() / "Contents" / "MacOS" / "Pelloro"; }
    void writeInfo(const std::string& text) const {
        std::ofstream(bundle() / "Contents" / "Info.json") << text;
    }

    std::filesystem::path folder_;
    FakeSettingsStore settings_;
};

TEST_F(ConfigBundleTest, VersionBuildAndIdentifierComeFromInfoJsonWhenTheyAreText) {
    struct Case {
        std::optional<std::string> info; // none: no file
        std::string version;
        std::string build;
        std::optional<std::string> identifier;
    };
    const Case cases[] = {
        {R"x({"version":"1.4.2","build":"57","identifier":"com.pelloro.mac","notice":"(c)"})x", "1.4.2", "57",
         "com.pelloro.mac"},
        {R"({"version":14,"build":null,"identifier":["com.pelloro.mac"]})", "0", "0", std::nullopt},
        {R"({"build":"57"})", "0", "57", std::nullopt},
        {R"(["1.4.2"])", "0", "0", std::nullopt},
        {R"({"version":"1.4.2")", "0", "0", std::nullopt},
        {"", "0", "0", std::nullopt},
        {std::nullopt, "0", "0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.value_or("(no file)"));
        std::filesystem::remove(bundle() / "Contents" / "Info.json");
        if (c.info)
            writeInfo(*c.info);
        const Config config(sources(settings_, {}, executable()));
        EXPECT_EQ(config.bundle(), bundle());
        EXPECT_EQ(config.version(), c.version);
        EXPECT_EQ(config.build(), c.build);
        EXPECT_EQ(config.identifier(), c.identifier);
    }
}

TEST_F(ConfigBundleTest, AUserAgentWithoutAVersionEndsWithZero) {
    writeInfo(R"({"build":"57"})");
    const Config config(sources(settings_, {}, executable()));
    EXPECT_EQ(config.userAgentSuffix(), "Version/26.0 Safari/605.1.15 PelloroMac/0");
}

TEST(Config, OutsideABundleTheProjectsVersionIsUsed) {
    FakeSettingsStore settings;
    const Config config(sources(settings));
    EXPECT_EQ(config.bundle(), std::nullopt);
    EXPECT_EQ(config.version(), product::projectVersion);
    EXPECT_EQ(config.build(), "0");
    EXPECT_EQ(config.identifier(), std::nullopt);
    EXPECT_EQ(config.userAgentSuffix(),
              "Version/26.0 Safari/605.1.15 PelloroMac/" + std::string(product::projectVersion));
}

TEST(Config, TheBundleIsTheAppFolderAboveContentsMacOSPelloro) {
    const std::pair<std::filesystem::path, std::optional<std::filesystem::path>> cases[] = {
        {"/opt/Pelloro.app/Contents/MacOS/Pelloro", "/opt/Pelloro.app"},
        {"/home/ann/Applications/Pelloro 2.app/Contents/MacOS/Pelloro",
         "/home/ann/Applications/Pelloro 2.app"},
        {"/opt/Pelloro/Contents/MacOS/Pelloro", std::nullopt},
        {"/opt/Pelloro.app/Contents/MacOS/pelloro", std::nullopt},
        {"/opt/Pelloro.app/Contents/Pelloro", std::nullopt},
        {"/opt/.app/Contents/MacOS/Pelloro", std::nullopt},
        {"/work/build/pelloro", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [executable, bundle] : cases)
        EXPECT_EQ(Config::bundleOf(executable), bundle) << executable;
}

TEST(Config, TheInstallationIdIsMadeOnceAndKeptAcrossRuns) {
    FakeSettingsStore settings;
    const Config first(sources(settings));
    const auto id = first.install();
    EXPECT_TRUE(Config::isInstallId(id)) << id;
    EXPECT_EQ(id[14], '4') << "a version 4 UUID";
    EXPECT_EQ(settings.get<std::string>("install"), id) << "stored at once";
    EXPECT_EQ(settings.writes(), 1);

    const Config next(sources(settings));
    EXPECT_EQ(next.install(), id);
    EXPECT_EQ(settings.writes(), 1) << "a kept id is not written again";

    FakeSettingsStore other;
    EXPECT_NE(Config(sources(other)).install(), id);
}

TEST(Config, AStoredIdThatIsNoLowerCaseUUIDIsReplaced) {
    const json damaged[] = {
        "",
        "not-a-uuid",
        "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "{0f8fad5b-d9cb-469f-a165-70867728950e}",
        "0f8fad5b-d9cb-469f-a165-70867728950e ",
        "0f8fad5bd9cb469fa16570867728950e",
        "0f8fad5b-d9cb-469f-a165-70867728950g",
        42,
        json::object(),
        nullptr,
    };
    for (const auto& value : damaged) {
        SCOPED_TRACE(value.dump());
        FakeSettingsStore settings(json{{"install", value}});
        auto log = CapturingLogSink::install();
        const Config config(sources(settings));
        EXPECT_TRUE(Config::isInstallId(config.install()));
        EXPECT_EQ(settings.get<std::string>("install"), config.install());
        EXPECT_TRUE(log->contains(LogLevel::notice, "app", "installation id"));
    }

    FakeSettingsStore sound(json{{"install", "0f8fad5b-d9cb-469f-a165-70867728950e"}});
    EXPECT_EQ(Config(sources(sound)).install(), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(sound.writes(), 0);
}

TEST(Config, TheUserAgentSuffixFollowsTheBrowserVersionOfTheSystem) {
    const std::tuple<std::int64_t, std::string, std::string> cases[] = {
        {14, "1.4.2", "Version/17.0 Safari/605.1.15 PelloroMac/1.4.2"},
        {15, "1.4.2", "Version/18.0 Safari/605.1.15 PelloroMac/1.4.2"},
        {25, "2.0", "Version/28.0 Safari/605.1.15 PelloroMac/2.0"},
        {26, "2.0", "Version/26.0 Safari/605.1.15 PelloroMac/2.0"},
        {27, "0", "Version/27.0 Safari/605.1.15 PelloroMac/0"},
    };
    for (const auto& [major, version, suffix] : cases)
        EXPECT_EQ(Config::userAgentSuffixFor(major, version), suffix) << major;
}

TEST(Config, TheSystemVersionIsTheKernelReleasesLeadingNumbers) {
    const std::pair<std::string, std::string> cases[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"5.15.90.1-microsoft-standard-WSL2", "5.15.90"},
        {"6.8", "6.8.0"},
        {"6.9-rc1", "6.9.0"},
        {"6", "6.0.0"},
        {"6.", "6.0.0"},
        {"", "0.0.0"},
        {"linux", "0.0.0"},
        {"-6.1.0", "0.0.0"},
        {"99999999999999999999999.1.2", "0.1.2"},
    };
    for (const auto& [release, version] : cases)
        EXPECT_EQ(Config::osVersion(release), version) << release;

    FakeSettingsStore settings;
    EXPECT_EQ(Config(sources(settings)).os(), "6.1.0");
}

TEST(Config, LoopbackHostsAreThisMachinesAddressesAndNamesOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"127.0.0.1", true},        {"127.255.255.254", true}, {"[::1]", true},
        {"localhost", true},        {"LOCALHOST", true},       {"126.0.0.1", false},
        {"[::ffff:7f00:1]", false}, {"localhost.", false},     {"127.0.0.1:80", false},
        {"a@127.0.0.1", false},     {"127.0.0.1/x", false},    {"", false},
    };
    for (const auto& [host, loopback] : cases)
        EXPECT_EQ(Config::isLoopbackHost(host), loopback) << host;
}

} // namespace
} // namespace pelloro
