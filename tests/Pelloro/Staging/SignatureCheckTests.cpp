/*
 * Runs checkSignature on sample bundles written to a temporary folder: it returns quietly when a
 * copy passes and throws an UpdateException when it doesn't. The fixture's requirement names the
 * test identifier, the test team and the root of the chain made for the test, so a copy signed by
 * that chain's signer meets it.
 */
#include "Pelloro/Staging/SignatureCheck.h"
#include "Pelloro/Staging/UpdateError.h"
#include "PelloroCore/ProductConfig.h"
#include "Platform/Linux/CmsBundleSignature.h"
#include "Support/TestSigning.h"

#include <gtest/gtest.h>

using namespace pelloro;
namespace fs = std::filesystem;

namespace {

class SignatureCheck : public ::testing::Test {
protected:
    TestSigning::TempFolder folder;
    CmsBundleSignature cms;
    TestSigning::Chain chain = TestSigning::makeChain();
    // Reads chain.root, so chain must stay declared above it: members are initialised in the order
    // they are declared.
    BundleSignature::Requirement requirement{std::string(TestSigning::identifier),
                                             std::string(TestSigning::team), chain.root.certificatePem};
};

TEST_F(SignatureCheck, ASignedCopyPasses) {
    auto app = TestSigning::writeSampleBundle(folder.path());
    CmsBundleSignature::sign(app, chain.signer);
    EXPECT_NO_THROW(checkSignature(cms, app, requirement));
}

TEST_F(SignatureCheck, FailuresCarryTheCheckStatusAndText) {
    auto unsigned_ = TestSigning::writeSampleBundle(folder.path() / "a");
    auto otherTeam = TestSigning::writeSampleBundle(folder.path() / "b");
    TestSigning::LeafOptions options;
    // The leaf still comes from the root the requirement names, so the team is what sets this copy
    // apart.
    options.team = "OTHERTEAM1";
    CmsBundleSignature::sign(otherTeam, TestSigning::makeLeaf(chain.root, options));

    struct Row {
        fs::path app;
        BundleSignature::Status status;
    } rows[] = {{unsigned_, BundleSignature::Status::notSigned},
                {otherTeam, BundleSignature::Status::requirementNotMet},
                {folder.path() / "missing.app", BundleSignature::Status::unreadable}};
    for (const auto& row : rows) {
        try {
            checkSignature(cms, row.app, requirement);
            ADD_FAILURE() << row.app << " passed";
        } catch (const UpdateException& e) {
            // get_if gives null when the error is another case, and the assertion then ends the
            // test before failure is read.
            auto* failure = std::get_if<UpdateError::Signature>(&e.error().value);
            ASSERT_NE(failure, nullptr) << row.app;
            EXPECT_EQ(failure->status, static_cast<std::int32_t>(row.status)) << row.app;
            EXPECT_FALSE(failure->text.empty());
        }
    }
}

TEST_F(SignatureCheck, TheBuiltInRequirementNeverPassesWithoutARoot) {
    if (!std::string(product::rootCertificatePem).empty())
        GTEST_SKIP() << "this build has a root certificate configured";
    // The copy is signed, so the throw can't be put down to a missing signature.
    auto app = TestSigning::writeSampleBundle(folder.path());
    CmsBundleSignature::sign(app, chain.signer);
    EXPECT_THROW(checkSignature(cms, app, BundleSignature::Requirement::builtIn()), UpdateException);
}

} // namespace
