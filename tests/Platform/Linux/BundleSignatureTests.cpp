/*
 * Signs sample bundles with throwaway certificates, damages them in one way at a time and checks
 * the status and text that CmsBundleSignature::verify returns. The seal is a folder inside the
 * bundle with a manifest of hashes and a signature, so a change can show up as a file that
 * disagrees with the manifest, as a signature that no longer fits, or as a signer the Requirement
 * doesn't accept. A table drives most cases through a single test body that builds, signs, tampers
 * and verifies in that order. The tests after it cover signing itself, copies, path forms and
 * large files.
 */
#include "Platform/Linux/CmsBundleSignature.h"
#include "Support/TestSigning.h"

#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sstream>
#include <sys/stat.h>

using namespace pelloro;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Requirement = BundleSignature::Requirement;
using Status = BundleSignature::Status;
using testing::HasSubstr;

namespace {

// Who signs the bundle. `chained` has an intermediate between leaf and root and `direct` has none;
// `otherRoot` signs with a complete chain whose root the requirement doesn't name.
enum class Signer { chained, direct, selfSigned, otherRoot, none };

// The defaults describe a bundle that passes, so a row names only what it changes.
struct Case {
    std::string name;
    Signer signer = Signer::chained;
    TestSigning::LeafOptions leaf{};
    TestSigning::SampleBundle sample{};
    // Runs after signing and before verifying. The requirement comes by reference, so a row can
    // alter what is trusted instead of the bundle.
    std::function<void(const fs::path& app, Requirement&, const TestSigning::Chain&)> tamper =
        [](const fs::path&, Requirement&, const TestSigning::Chain&) {};
    std::optional<Status> status{}; // none: the bundle passes
    std::string text{};             // the whole failure text, or a part of it when `partial`
    bool partial = false;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failing parameter would be dumped as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Binary mode hands the bytes back unchanged, which matters where a row rewrites what it has read.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives 64 lower-case hex digits for the 32-byte digest, the high half of each byte first: 0xaf
// gives 10 and 15, so "af".
std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        static constexpr char digits[] = "0123456789abcdef";
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0f];
    }
    return text;
}

// Rows are grouped by what gives the damage away: the sealed files, the signer's certificate and
// identifier, the presence of a signature, the signature itself, and last the configured root.
std::vector<Case> tamperMatrix() {
    // Ends in a slash so file names can be appended directly. The lambdas capture it by value
    // because they run long after this function has returned.
    const std::string seal = "Contents/_CodeSignature/";
    const std::string changed = "a sealed resource is missing or invalid: ";
    const std::string added = "a file that isn't sealed was added: ";
    return {
        {.name = "Good"},
        {.name = "GoodWithoutIntermediate", .signer = Signer::direct},
        {.name = "ChangedFile",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 TestSigning::writeFile(app / "Contents/Resources/PageStyle.css", "body{}");
             },
         .status = Status::sealedResources,
         .text = changed + "Contents/Resources/PageStyle.css"},
        {.name = "SameSizeChange",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // Only the last byte changes, so the size still matches and the hash has to tell
                 // the difference. back() needs the sample file not to be empty.
                 auto text = readText(app / "Contents/MacOS/Pelloro");
                 text.back() = ' ';
                 TestSigning::writeFile(app / "Contents/MacOS/Pelloro", text);
             },
         .status = Status::sealedResources,
         .text = changed + "Contents/MacOS/Pelloro"},
        {.name = "ExtraFile",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // Every sealed file is still intact here, so verifying must also walk the bundle
                 // for files the manifest doesn't list.
                 TestSigning::writeFile(app / "Contents/Resources/extra.js", "evil()");
             },
         .status = Status::sealedResources,
         .text = added + "Contents/Resources/extra.js"},
        {.name = "ExtraFileAtTheTop",
         .tamper = [](const fs::path& app, Requirement&,
                      const TestSigning::Chain&) { TestSigning::writeFile(app / "README", "hi"); },
         .status = Status::sealedResources,
         .text = added + "README"},
        {.name = "ExtraFileInTheSeal",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // The seal's own folder gets no exemption: an unexpected file beside the manifest
                 // and signature is reported like one elsewhere, even when it is empty.
                 TestSigning::writeFile(app / "Contents/_CodeSignature/x", "");
             },
         .status = Status::sealedResources,
         .text = added + "Contents/_CodeSignature/x"},
        {.name = "MissingFile",
         .tamper = [](const fs::path& app, Requirement&,
                      const TestSigning::Chain&) { fs::remove(app / "Contents/Resources/icons/status.svg"); },
         .status = Status::sealedResources,
         .text = changed + "Contents/Resources/icons/status.svg"},
        {.name = "ChangedInfo",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 TestSigning::writeFile(app / "Contents/Info.json",
                                        R"({"identifier":"com.pelloro.mac","version":"9.9","build":"999"})");
             },
         .status = Status::sealedResources,
         .text = changed + "Contents/Info.json"},
        {.name = "ExecutableBitDropped",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // The contents keep their hash; only the three execute bits go, so the executable
                 // state must be sealed as well.
                 fs::permissions(app / "Contents/MacOS/Pelloro",
                                 fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                                 fs::perm_options::remove);
             },
         .status = Status::sealedResources,
         .text = changed + "Contents/MacOS/Pelloro"},
        {.name = "LinkRetargeted",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // The new target exists inside the bundle and the link still resolves, so only
                 // the sealed link text can show the change.
                 fs::remove(app / "Contents/Resources/Current");
                 fs::create_symlink("PageStyle.css", app / "Contents/Resources/Current");
             },
         .status = Status::sealedResources,
         .text = changed + "Contents/Resources/Current"},
        {.name = "FileReplacedByLink",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // The path still exists and opens as a file when the link is followed, so the
                 // kind of entry has to be compared as well.
                 fs::remove(app / "Contents/Resources/PageState.js");
                 fs::create_symlink("PageStyle.css", app / "Contents/Resources/PageState.js");
             },
         .status = Status::sealedResources,
         .text = changed + "Contents/Resources/PageState.js"},
        {.name = "LinkOutOfTheBundleAddedLater",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // A link that leads out is named as such, although it is also an entry that was
                 // never sealed.
                 fs::create_symlink("/etc/passwd", app / "Contents/Resources/escape");
             },
         .status = Status::sealedResources,
         .text = "a link leads out of the bundle: Contents/Resources/escape"},
        {.name = "RelativeLinkOutOfTheBundleAddedLater",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // From Contents/Resources two steps up reach the bundle's own folder, and the
                 // third leaves it.
                 fs::create_symlink("../../../outside", app / "Contents/Resources/escape");
             },
         .status = Status::sealedResources,
         .text = "a link leads out of the bundle: Contents/Resources/escape"},
        {.name = "FifoAddedLater",
         .tamper =
             [](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // Opening a pipe for reading blocks until someone writes to it, so the verifier
                 // must tell it by its type and not try to hash it.
                 ASSERT_EQ(::mkfifo((app / "Contents/Resources/pipe").c_str(), 0600), 0);
             },
         .status = Status::sealedResources,
         .text = "a special file can't be sealed: Contents/Resources/pipe"},
        {.name = "WrongTeam",
         .leaf = {.team = "OTHERTEAM1"},
         .status = Status::requirementNotMet,
         .text = R"(the signer's team is "OTHERTEAM1", not "PELLOR0T3M")"},
        {.name = "NoTeam",
         .leaf = {.team = ""},
         .status = Status::requirementNotMet,
         .text = R"(the signer's team is 0 teams, not "PELLOR0T3M")"},
        {.name = "LeafNotForCodeSigning",
         .leaf = {.codeSigning = false},
         .status = Status::requirementNotMet,
         .text = "the signer's certificate is not for code signing"},
        {.name = "WrongIdentifier",
         .sample = {.identifier = "com.example.other"},
         .status = Status::requirementNotMet,
         .text = R"(the signed identifier is "com.example.other", not "com.pelloro.mac")"},
        {.name = "NoSignature",
         .signer = Signer::none,
         .status = Status::notSigned,
         .text = "the bundle is not signed: no Contents/_CodeSignature"},
        {.name = "SignatureRemoved",
         .tamper = [seal](const fs::path& app, Requirement&,
                          const TestSigning::Chain&) { fs::remove(app / (seal + "Signature.p7s")); },
         .status = Status::notSigned,
         .text = "the bundle is not signed: no Contents/_CodeSignature/Signature.p7s"},
        {.name = "ManifestResealedByHand",
         .tamper =
             [seal](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // Someone who changed a file and edited the manifest to match, without the key.
                 TestSigning::writeFile(app / "Contents/Resources/PageStyle.css", "body{}");
                 // File and manifest agree again after this, so the hash check has nothing to
                 // object to. What remains is the signature, which covers the manifest's bytes and
                 // can't be remade without the key.
                 auto manifest = nlohmann::json::parse(readText(app / (seal + "Manifest.json")));
                 manifest["files"]["Contents/Resources/PageStyle.css"]["sha256"] = sha256("body{}");
                 TestSigning::writeFile(app / (seal + "Manifest.json"), manifest.dump(2) + "\n");
             },
         .status = Status::invalidSignature,
         .text = "the signature doesn't verify: ",
         .partial = true},
        {.name = "GarbageSignature",
         .tamper =
             [seal](const fs::path& app, Requirement&, const TestSigning::Chain&) {
                 // The file is there but isn't a signature, so the answer is invalidSignature and
                 // not notSigned as for a missing one.
                 TestSigning::writeFile(app / (seal + "Signature.p7s"), "not DER");
             },
         .status = Status::invalidSignature,
         .text = "the signature can't be read: ",
         .partial = true},
        {.name = "UntrustedRoot",
         .signer = Signer::otherRoot,
         .status = Status::invalidSignature,
         .text = "unable to get local issuer certificate",
         .partial = true},
        {.name = "SelfSignedLeaf",
         .signer = Signer::selfSigned,
         .status = Status::invalidSignature,
         .text = "self-signed certificate",
         .partial = true},
        {.name = "ExpiredLeaf",
         .leaf = {.notBefore = -48h, .notAfter = -24h},
         .status = Status::invalidSignature,
         .text = "certificate has expired",
         .partial = true},
        {.name = "LeafNotYetValid",
         .leaf = {.notBefore = 24h, .notAfter = 48h},
         .status = Status::invalidSignature,
         .text = "certificate is not yet valid",
         .partial = true},
        {.name = "NoRootConfigured",
         .tamper = [](const fs::path&, Requirement& requirement,
                      const TestSigning::Chain&) { requirement.rootPem = ""; },
         .status = Status::requirement,
         .text = "requirement: no root certificate is built in"},
        {.name = "UnreadableRoot",
         .tamper =
             [](const fs::path&, Requirement& requirement, const TestSigning::Chain&) {
                 // A PEM block with too little data and no end line. It is reported as a fault of
                 // the requirement, not of the bundle.
                 requirement.rootPem = "-----BEGIN CERTIFICATE-----\nAAAA\n";
             },
         .status = Status::requirement,
         .text = "requirement: the root certificate can't be read"},
        {.name = "TrustInTheIntermediateAlone",
         .tamper =
             [](const fs::path&, Requirement& requirement, const TestSigning::Chain& chain) {
                 // The trusted certificate must be a self-signed root, not a link in the chain.
                 requirement.rootPem = chain.signer.chainPem;
             },
         .status = Status::invalidSignature,
         .text = "the signature doesn't verify: ",
         .partial = true},
    };
}

class BundleSignatureMatrix : public testing::TestWithParam<Case> {};

// The order matters: the bundle is written, then signed, then tampered with. Damage done before
// signing would simply be sealed in.
TEST_P(BundleSignatureMatrix, Verifies) {
    const Case& c = GetParam();
    TestSigning::TempFolder temp;
    const fs::path app = TestSigning::writeSampleBundle(temp.path(), c.sample);
    // `direct` leaves out the intermediate, so the root signs the leaf itself.
    TestSigning::Chain chain = TestSigning::makeChain(c.leaf, c.signer != Signer::direct);
    Requirement requirement{std::string(TestSigning::identifier), std::string(TestSigning::team),
                            chain.root.certificatePem};
    // The requirement above always names the root of `chain`; the cases differ only in whose key
    // signs.
    switch (c.signer) {
    case Signer::chained:
    case Signer::direct:
        CmsBundleSignature::sign(app, chain.signer);
        break;
    case Signer::selfSigned:
        CmsBundleSignature::sign(app, TestSigning::makeSelfSignedLeaf(c.leaf));
        break;
    case Signer::otherRoot:
        // A second call makes a new root, so this signer's chain is sound in itself but ends at a
        // certificate the requirement doesn't hold.
        CmsBundleSignature::sign(app, TestSigning::makeChain(c.leaf).signer);
        break;
    case Signer::none:
        break;
    }
    c.tamper(app, requirement, chain);

    auto failure = CmsBundleSignature().verify(app, requirement);
    if (!c.status) {
        // The text is read only if the comparison fails, and then there is a failure to read it
        // from.
        EXPECT_EQ(failure, std::nullopt) << failure->text;
        return;
    }
    ASSERT_TRUE(failure.has_value()) << "a tampered bundle passed";
    // The failure carries its status as a plain integer, hence the cast.
    EXPECT_EQ(failure->status, static_cast<std::int32_t>(*c.status)) << failure->text;
    // Rows that end in the crypto library's own wording match a part only; our own messages are
    // compared whole.
    if (c.partial)
        EXPECT_THAT(failure->text, HasSubstr(c.text));
    else
        EXPECT_EQ(failure->text, c.text);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Tamper, BundleSignatureMatrix, testing::ValuesIn(tamperMatrix()),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// Members are initialised in the order they are declared: the bundle needs the temporary folder,
// and the requirement needs the chain's root. The bundle starts out unsigned, so each test signs
// it when it is ready.
class BundleSignatureTest : public testing::Test {
protected:
    TestSigning::TempFolder temp;
    TestSigning::Chain chain = TestSigning::makeChain();
    fs::path app = TestSigning::writeSampleBundle(temp.path());
    Requirement requirement{std::string(TestSigning::identifier), std::string(TestSigning::team),
                            chain.root.certificatePem};
};

TEST_F(BundleSignatureTest, NeverPassesWithTheDefaultBuildSettings) {
    CmsBundleSignature::sign(app, chain.signer);
    auto builtIn = Requirement::builtIn();
    // With a real root built in, the throwaway signer would fail for another reason than the one
    // tested here.
    if (!builtIn.rootPem.empty())
        GTEST_SKIP() << "this build has a root certificate configured";
    auto failure = CmsBundleSignature().verify(app, builtIn);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status, static_cast<std::int32_t>(Status::requirement));
}

// Appending an empty path adds a trailing slash and leaves the last component empty. Names taken
// relative to the bundle must come out the same, so a seal made with the slash also has to verify
// without it.
TEST_F(BundleSignatureTest, ThePathMayEndInASlash) {
    CmsBundleSignature::sign(app / "", chain.signer);
    EXPECT_EQ(CmsBundleSignature().verify(app / "", requirement), std::nullopt);
    EXPECT_EQ(CmsBundleSignature().verify(app, requirement), std::nullopt);
}

// A missing bundle, or a plain file in its place, comes back as a failure value and is not thrown,
// so the caller has one result to handle.
TEST_F(BundleSignatureTest, AFolderThatIsNoBundleIsUnreadable) {
    auto failure = CmsBundleSignature().verify(temp.path() / "Missing.app", requirement);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status, static_cast<std::int32_t>(Status::unreadable));
    EXPECT_THAT(failure->text, testing::StartsWith("unreadable: "));

    TestSigning::writeFile(temp.path() / "plain.txt", "x");
    failure = CmsBundleSignature().verify(temp.path() / "plain.txt", requirement);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status, static_cast<std::int32_t>(Status::unreadable));
}

TEST_F(BundleSignatureTest, ResigningReplacesTheOldSeal) {
    CmsBundleSignature::sign(app, chain.signer);
    TestSigning::writeFile(app / "Contents/Resources/PageStyle.css", "body { margin: 1px; }");
    // Left inside the seal's folder, this file would fail the next verification as an added one,
    // so signing has to clear out the old seal first.
    TestSigning::writeFile(app / "Contents/_CodeSignature/leftover", "x");
    ASSERT_TRUE(CmsBundleSignature().verify(app, requirement).has_value());

    CmsBundleSignature::sign(app, chain.signer);
    EXPECT_EQ(CmsBundleSignature().verify(app, requirement), std::nullopt);
    EXPECT_FALSE(fs::exists(app / "Contents/_CodeSignature/leftover"));
}

TEST_F(BundleSignatureTest, SigningRefusesALinkOutOfTheBundle) {
    // Three steps up from Contents/Resources end in the folder that holds the bundle.
    fs::create_symlink("../../..", app / "Contents/Resources/up");
    EXPECT_THROW(CmsBundleSignature::sign(app, chain.signer), std::runtime_error);
    fs::remove(app / "Contents/Resources/up");

    // ".." after a name could step through another link to anywhere, so it is refused as well.
    fs::create_symlink("../Resources/Current/../../..", app / "Contents/Resources/sneaky");
    EXPECT_THROW(CmsBundleSignature::sign(app, chain.signer), std::runtime_error);
    fs::remove(app / "Contents/Resources/sneaky");

    // Leading steps up are fine while they stay inside: one step reaches Contents, and
    // MacOS/Pelloro lies below it.
    fs::create_symlink("../MacOS/Pelloro", app / "Contents/Resources/tool");
    CmsBundleSignature::sign(app, chain.signer);
    EXPECT_EQ(CmsBundleSignature().verify(app, requirement), std::nullopt);
}

TEST_F(BundleSignatureTest, SigningNeedsTheKeyOfTheCertificate) {
    auto other = TestSigning::makeChain();
    // A copy, so the certificate stays the first chain's while the key comes from the second.
    auto mismatched = chain.signer;
    mismatched.keyPem = other.signer.keyPem;
    EXPECT_THROW(CmsBundleSignature::sign(app, mismatched), std::runtime_error);
}

// The identifier is read from Info.json at signing time, so the file without that key and no file
// at all are both refused.
TEST_F(BundleSignatureTest, SigningNeedsAnIdentifier) {
    TestSigning::writeFile(app / "Contents/Info.json", R"({"version":"1.4"})");
    EXPECT_THROW(CmsBundleSignature::sign(app, chain.signer), std::runtime_error);
    fs::remove(app / "Contents/Info.json");
    EXPECT_THROW(CmsBundleSignature::sign(app, chain.signer), std::runtime_error);
}

TEST_F(BundleSignatureTest, ACopyKeepsItsSignature) {
    CmsBundleSignature::sign(app, chain.signer);
    const fs::path copy = temp.path() / "Elsewhere/Pelloro.app";
    fs::create_directories(copy.parent_path());
    // copy_symlinks keeps links as links; following them would put plain files where the manifest
    // has links. The copy passes because nothing in the seal depends on where the bundle stands.
    fs::copy(app, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    EXPECT_EQ(CmsBundleSignature().verify(copy, requirement), std::nullopt);
}

TEST_F(BundleSignatureTest, HashesLargeFilesWhole) {
    // A change past the first read chunk must still be seen.
    std::string big(3 * 1024 * 1024 + 17, 'a');
    TestSigning::writeFile(app / "Contents/Resources/big.bin", big);
    CmsBundleSignature::sign(app, chain.signer);
    EXPECT_EQ(CmsBundleSignature().verify(app, requirement), std::nullopt);
    // The file is 3145745 bytes long, so this changes index 3145740, among the 17 bytes past the
    // last full mebibyte. The size stays the same, and only a hash that runs to the very end
    // notices.
    big[big.size() - 5] = 'b';
    TestSigning::writeFile(app / "Contents/Resources/big.bin", big);
    auto failure = CmsBundleSignature().verify(app, requirement);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text, "a sealed resource is missing or invalid: Contents/Resources/big.bin");
}

} // namespace
