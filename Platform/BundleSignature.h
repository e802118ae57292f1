// The code signature of an application bundle: whether a copy of Pelloro on disk is exactly what
// the maker sealed, and the sealing that the signing tool and the tests perform.
//
// A bundle is a folder ("Pelloro.app") with Contents/Info.json, Contents/MacOS/Pelloro and
// Contents/Resources/. Its seal lives in Contents/_CodeSignature/:
//   - Manifest.json: the identifier and every other file of the bundle by relative path, each with
//     its SHA-256 and executable flag, or, for a symbolic link, the link's target text;
//   - Signature.p7s: a detached CMS signature (DER) over the manifest's bytes, made with a leaf
//     certificate whose subject OU is the team identifier and whose extended key usage allows code
//     signing, chained (through intermediates carried in the signature) to a root built into the app.
//
//   auto failure = BundleSignature::verify(app, BundleSignature::Requirement::builtIn());
//   if (failure) throw UpdateException(UpdateError::signature(failure->status, failure->text));
//
// It never passes by default: an empty root (the default build setting), no seal, a changed, missing
// or added file, a foreign team or identifier, an untrusted, self-signed or expired leaf all fail.
// Symbolic links are never followed: a link is sealed as its target text, and a link that leads
// out of the bundle is refused when signing and when verifying.
//
// Threading: both functions block on file reads and are meant for background work; they touch no
// shared state and may run on any thread at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pelloro::BundleSignature {

// What a copy must meet to pass.
struct Requirement {
    std::string identifier; // the bundle identifier, in the manifest and in Info.json
    std::string team;       // the leaf certificate's subject OU
    std::string rootPem;    // the only trusted root; empty means nothing verifies

    // The build's own: the bundle identifier, the team and the root certificate of ProductConfig.h.
    static Requirement builtIn();
};

// Why a check failed. The status tells the failure points apart for reports; the text names the
// first thing that was wrong, e.g. "a sealed resource is missing or invalid: Contents/Resources/x".
enum class Status : std::int32_t {
    unreadable = 1,        // no bundle folder, or it can't be read
    requirement = 2,       // the requirement itself is unusable (no root built in, a bad root)
    notSigned = 3,         // no manifest or no signature
    invalidSignature = 4,  // the signature or its certificate chain doesn't verify
    requirementNotMet = 5, // a valid signature, but another team or identifier
    sealedResources = 6,   // a file changed, is missing or was added
};

struct Failure {
    std::int32_t status = 0;
    std::string text;
    bool operator==(const Failure&) const = default;
};

// Answers nothing when the bundle at `bundle` is intact and meets `requirement`, else the failure.
std::optional<Failure> verify(const std::filesystem::path& bundle, const Requirement& requirement);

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
void sign(const std::filesystem::path& bundle, const SigningIdentity& identity);

} // namespace pelloro::BundleSignature
