// `--verify-update ARCHIVE FEED`: the checks a running copy applies to a downloaded version, run from
// the command line against files, before anything of the app exists. It prints one line and answers
// 0 (accepted) or 1 (refused); it needs no display, no network and no state of the app.
//
//   if (auto status = VerifyCommand::run(arguments, {.build = VerifyCommand::runningBuild(), ...},
//   std::cout))
//       return *status;   // first thing in main
//
// Threading: blocks; it runs before anything else exists.
#pragma once

#include "Platform/ArchiveUnpacker.h"
#include "Platform/BundleSignature.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace pelloro::VerifyCommand {

// What the check compares with: this build, this system, the trusted root, and how to unpack and
// check a copy.
struct Context {
    std::string build;
    std::string os;
    BundleSignature::Requirement requirement = BundleSignature::Requirement::builtIn();
    const ArchiveUnpacker& unpacker;
    const BundleSignature& signature;
};

// None unless the arguments ask for the check (the first "--verify-update" and the two arguments
// after it decide). Otherwise checks that update as this build would, writes one line to `out` and
// answers the status.
std::optional<int> run(const std::vector<std::string>& arguments, const Context& context, std::ostream& out);

// This build: the "build" of the bundle that holds the running executable
// (Pelloro.app/Contents/MacOS/Pelloro), "0" when it runs outside a bundle.
std::string runningBuild();
// This system's version: the kernel's release.
std::string runningSystem();

} // namespace pelloro::VerifyCommand
