// Runs the real signbundle program from the build folder on sample bundles.
#include "Platform/Linux/CmsBundleSignature.h"
#include "Support/BuildFolder.h"
#include "Support/TestSigning.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>

using namespace pelloro;
namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// A status of -1 means that the program didn't start or was ended by a signal, so it matches none
// of the exit codes the tests expect.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test has its own temporary folder, certificate chain and unsigned sample bundle, so it may
// change them freely. run() starts the program, sign() gives it the usual arguments, and verify()
// asks the app's own check about the result.
class SignBundle : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(program))
            GTEST_SKIP() << "signbundle is not built at " << program << " (build the signbundle target)";
        TestSigning::writeFile(temp.path() / "key.pem", chain.signer.keyPem);
        TestSigning::writeFile(temp.path() / "cert.pem", chain.signer.certificatePem);
        TestSigning::writeFile(temp.path() / "chain.pem", chain.signer.chainPem);
    }

    // The arguments are taken by value because argv needs writable strings. The pointers stay good
    // only while the vector is left unchanged.
    Outcome run(std::vector<std::string> arguments) {
        std::vector<char*> argv{program.data()};
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        gchar* out = nullptr;
        gchar* err = nullptr;
        gint wait = 0;
        GError* error = nullptr;
        Outcome result;
        // No shell is involved, so spaces in a path need no quoting. On failure `error` is set,
        // and the empty result keeps its status of -1.
        if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait,
                          &error)) {
            ADD_FAILURE() << "can't start signbundle: " << error->message;
            g_error_free(error);
            return result;
        }
        result.out = out ? out : "";
        result.err = err ? err : "";
        g_free(out);
        g_free(err);
        // `wait` is the raw wait status, not the exit code: on Linux an exit with 2 arrives as 512
        // and has to be unpacked.
        result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        return result;
    }

    // The key and certificates are read from files in the temporary folder, so a test changes what
    // is signed with by overwriting or removing one of them.
    Outcome sign(const fs::path& bundle, bool withChain = true) {
        std::vector<std::string> arguments{"--key", key(), "--cert", (temp.path() / "cert.pem").string()};
        if (withChain)
            arguments.insert(arguments.end(), {"--chain", (temp.path() / "chain.pem").string()});
        arguments.push_back(bundle.string());
        return run(arguments);
    }

    std::string key() const { return (temp.path() / "key.pem").string(); }

    // Runs in the test process, apart from the program under test. No value means that the bundle
    // is accepted.
    std::optional<BundleSignature::Failure> verify() { return CmsBundleSignature().verify(app, requirement); }

    std::string program = (pelloro::buildFolder() / "signbundle").string();
    // The order of these members matters: `app` is written into `temp`, and `requirement` takes
    // its root certificate from `chain`.
    TestSigning::TempFolder temp;
    TestSigning::Chain chain = TestSigning::makeChain();
    fs::path app = TestSigning::writeSampleBundle(temp.path());
    BundleSignature::Requirement requirement{std::string(TestSigning::identifier),
                                             std::string(TestSigning::team), chain.root.certificatePem};
};

TEST_F(SignBundle, SealsABundleThatTheAppAccepts) {
    // The bundle has to be refused before it is signed, or the acceptance at the end would prove
    // nothing.
    ASSERT_TRUE(verify().has_value());
    Outcome result = sign(app);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "signed " + app.string() + "\n");
    EXPECT_EQ(verify(), std::nullopt);
}

TEST_F(SignBundle, SigningAgainReplacesTheOldSeal) {
    ASSERT_EQ(sign(app).status, 0);
    // One change to a sealed file and one extra file beside the seal. The check that follows shows
    // that the old seal no longer holds, so the later acceptance is due to the second signing.
    TestSigning::writeFile(app / "Contents/Resources/PageStyle.css", "body { color: red; }");
    TestSigning::writeFile(app / "Contents/_CodeSignature/stale", "");
    ASSERT_TRUE(verify().has_value());

    Outcome result = sign(app);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(verify(), std::nullopt);
}

TEST_F(SignBundle, WithoutTheChainTheLeafDoesNotReachTheRoot) {
    // Signing itself succeeds without the chain file; the gap only shows when the signature is
    // checked against the root.
    ASSERT_EQ(sign(app, false).status, 0);
    auto failure = verify();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status, static_cast<std::int32_t>(BundleSignature::Status::invalidSignature));
}

TEST_F(SignBundle, WrongUsageExitsWith2) {
    const std::string cert = (temp.path() / "cert.pem").string();
    // In order: nothing at all, no options, no certificate, no bundle, two bundles, an unknown
    // option, and an option at the end without its value.
    const std::vector<std::vector<std::string>> usages = {
        {},
        {app.string()},
        {"--key", key(), app.string()},
        {"--key", key(), "--cert", cert},
        {"--key", key(), "--cert", cert, app.string(), app.string()},
        {"--key", key(), "--cert", cert, "--force", app.string()},
        {"--cert", cert, app.string(), "--key"},
    };
    for (const auto& arguments : usages) {
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, testing::StartsWith("usage: signbundle --key KEY.pem --cert CERT.pem"));
    }
    // The bundle is still unsigned here, so a seal folder could only come from one of the wrong
    // calls.
    EXPECT_FALSE(fs::exists(app / "Contents/_CodeSignature"));
}

TEST_F(SignBundle, AKeyOfAnotherCertificateLeavesTheOldSealAlone) {
    ASSERT_EQ(sign(app).status, 0);
    // A second chain has a signer with another key, while cert.pem still holds the first signer's
    // certificate.
    TestSigning::writeFile(temp.path() / "key.pem", TestSigning::makeChain().signer.keyPem);
    Outcome result = sign(app);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "signbundle: the private key doesn't belong to the certificate\n");
    // The bundle still passes, so the failed run has changed neither the seal nor the files under
    // it.
    EXPECT_EQ(verify(), std::nullopt);
}

TEST_F(SignBundle, FailuresExitWith1AndSayWhy) {
    fs::remove(temp.path() / "key.pem");
    Outcome result = sign(app);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("can't read"));

    // The key is put back and the bundle sealed once, so that the next failure has an old seal to
    // leave in place.
    TestSigning::writeFile(temp.path() / "key.pem", chain.signer.keyPem);
    ASSERT_EQ(sign(app).status, 0);
    fs::create_symlink("/etc", app / "Contents/Resources/etc");
    result = sign(app);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "signbundle: a link leads out of the bundle: Contents/Resources/etc\n");
    // Only the presence of the seal is checked, since the link was added after it was made.
    EXPECT_TRUE(fs::exists(app / "Contents/_CodeSignature/Signature.p7s"))
        << "a failed signing kept the old seal";

    result = sign(temp.path() / "Nothing.app");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("Contents/Info.json"));
}

} // namespace
