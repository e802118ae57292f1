// The check that a copy of the app on disk is sealed by its maker, as the move and the self-update
// need it: a failure is an `UpdateException` (`signature`) with the check's status and what failed.
//
//   checkSignature(signature, staged / "Pelloro.app", BundleSignature::Requirement::builtIn());
//
// Threading: blocks on file reads; meant for background work, on any thread.
#pragma once

#include "Platform/BundleSignature.h"

#include <filesystem>

namespace pelloro {

void checkSignature(const BundleSignature& signature, const std::filesystem::path& app,
                    const BundleSignature::Requirement& requirement);

} // namespace pelloro
