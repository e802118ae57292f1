/*
 * Turns the failure that verify() returns into a thrown UpdateException, so a normal return means
 * the signature passed the requirement.
 */
#include "Pelloro/Staging/SignatureCheck.h"

#include "Pelloro/Staging/UpdateError.h"

namespace pelloro {

void checkSignature(const BundleSignature& signature, const std::filesystem::path& app,
                    const BundleSignature::Requirement& requirement) {
    if (auto failure = signature.verify(app, requirement))
        throw UpdateException(UpdateError::signature(failure->status, failure->text));
}

} // namespace pelloro
