// Throw-away certificate authorities, signers and sample bundles for tests of code signatures.
//
// Everything is made in memory with OpenSSL for each test: a root, an optional intermediate, and
// a leaf whose subject OU is a chosen team and whose validity window is chosen relative to now, so
// expired or not-yet-valid signers need no clock tricks.
//
//   TestSigning::TempFolder temp;
//   auto chain = TestSigning::makeChain({.team = "PELLOR0T3M"});
//   auto app = TestSigning::writeSampleBundle(temp.path());
//   CmsBundleSignature::sign(app, chain.signer);
//   EXPECT_FALSE(CmsBundleSignature().verify(app, {"com.pelloro.mac", "PELLOR0T3M",
//   chain.root.certificatePem}));
#pragma once

#include "Platform/Linux/CmsBundleSignature.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace pelloro::TestSigning {

inline constexpr std::string_view team = "PELLOR0T3M";
inline constexpr std::string_view identifier = "com.pelloro.mac";

// A certificate authority that can issue certificates.
struct Authority {
    std::string keyPem;
    std::string certificatePem;
};

struct LeafOptions {
    std::string team{TestSigning::team};
    std::chrono::seconds notBefore{-std::chrono::hours(1)}; // from now
    std::chrono::seconds notAfter{std::chrono::hours(24 * 30)};
    bool codeSigning = true; // the extended key usage; false gives an S/MIME-only leaf
    std::string commonName = "Pelloro Test Signer";
};

Authority makeRoot(const std::string& commonName = "Pelloro Test Root");
Authority makeIntermediate(const Authority& issuer,
                           const std::string& commonName = "Pelloro Test Intermediate");

// A leaf issued by `issuer`; its chain is empty.
CmsBundleSignature::SigningIdentity makeLeaf(const Authority& issuer, const LeafOptions& options = {});

// A leaf that signed its own certificate and chains to nothing.
CmsBundleSignature::SigningIdentity makeSelfSignedLeaf(const LeafOptions& options = {});

// A root and a signer under it, through one intermediate (carried in the signer's chain) or directly.
struct Chain {
    Authority root;
    CmsBundleSignature::SigningIdentity signer;
};
Chain makeChain(const LeafOptions& options = {}, bool withIntermediate = true);

struct SampleBundle {
    std::string name = "Pelloro.app";
    std::string identifier{TestSigning::identifier};
    std::string version = "1.4";
    std::int64_t build = 57;
};

// Writes an unsigned bundle into `folder` and answers its path: Contents/Info.json, an executable
// Contents/MacOS/Pelloro, resources in two folders and a link that stays inside the bundle
// (Contents/Resources/Current -> icons).
std::filesystem::path writeSampleBundle(const std::filesystem::path& folder, const SampleBundle& sample = {});

// A fresh folder under the temporary directory, removed with everything in it on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `text` to `path`, replacing what was there, creating missing folders.
void writeFile(const std::filesystem::path& path, std::string_view text);

} // namespace pelloro::TestSigning
