// The code signature of an application bundle: whether a copy of Pelloro on disk is exactly what
// the maker sealed.
//
// A bundle is a folder ("Pelloro.app") with Contents/Info.json, Contents/MacOS/Pelloro and
// Contents/Resources/. Its seal lives in Contents/_CodeSignature/:
//   - Manifest.json: the identifier and every other file of the bundle by relative path, each with
//     its SHA-256 and executable flag, or, for a symbolic link, the link's target text;
//   - Signature.p7s: a detached CMS signature (DER) over the manifest's bytes, made with a leaf
//     certificate whose subject OU is the team identifier and whose extended key usage allows code
//     signing, chained (through intermediates carried in the signature) to a root built into the app.
//
//   auto failure = signature.verify(app, BundleSignature::Requirement::builtIn());
//   if (failure) throw UpdateException(UpdateError::signature(failure->status, failure->text));
//
// The process entry makes this system's checker (Platform/Linux/CmsBundleSignature.h, which also
// seals bundles for the signing tool and the tests) and hands it to what checks copies.
//
// It never passes by default: an empty root (the default build setting), no seal, a changed, missing
// or added file, a foreign team or identifier, an untrusted, self-signed or expired leaf all fail.
// Symbolic links are never followed: a link is sealed as its target text, and a link that leads
// out of the bundle is refused when signing and when verifying.
//
// Threading: `verify` blocks on file reads and is meant for background work; it touches no shared
// state and may run on any thread at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pelloro {

class BundleSignature {
public:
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

    virtual ~BundleSignature() = default;

    // None when `bundle` is sealed as `requirement` asks; else the first failure.
    virtual std::optional<Failure> verify(const std::filesystem::path& bundle,
                                          const Requirement& requirement) const = 0;
};

} // namespace pelloro
