/*
 * Fills the requirement from the build's constants by position, so the order must match the
 * struct's members.
 */
#include "Platform/BundleSignature.h"

#include "PelloroCore/ProductConfig.h"

namespace pelloro {

BundleSignature::Requirement BundleSignature::Requirement::builtIn() {
    return Requirement{std::string(product::bundleIdentifier), std::string(product::team),
                       std::string(product::rootCertificatePem)};
}

} // namespace pelloro
