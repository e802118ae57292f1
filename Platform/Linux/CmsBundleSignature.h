// This system's bundle seal: a manifest of every file's SHA-256, signed as detached CMS with OpenSSL
// (see Platform/BundleSignature.h for what a seal holds and what passes). Besides checking seals, it
// makes them, for the signing tool and the tests.
//
//   CmsBundleSignature::sign(app, {keyPem, certificatePem, chainPem});
//   CmsBundleSignature signature;
//   auto failure = signature.verify(app, requirement);
//
// Threading: stateless; both may run on any thread at once.
#pragma once

#include "Platform/BundleSignature.h"

#include <string>

namespace pelloro {

class CmsBundleSignature final : public BundleSignature {
public:
    std::optional<Failure> verify(const std::filesystem::path& bundle,
                                  const Requirement& requirement) const override;

    // The signer: its private key, its certificate and any intermediates, all PEM.
    struct SigningIdentity {
        std::string keyPem;
        std::string certificatePem;
        std::string chainPem; // zero or more certificates
    };

    // Seals the bundle at `bundle`: writes Contents/_CodeSignature/ anew (an older seal and anything
    // else in that folder are replaced) with the identifier read from Contents/Info.json. Throws
    // std::runtime_error with a readable message when the bundle can't be sealed (no Info.json or
    // identifier, a key that doesn't match the certificate, a special file, a link out of the bundle);
    // an older seal is then left as it was.
    static void sign(const std::filesystem::path& bundle, const SigningIdentity& identity);
};

} // namespace pelloro
