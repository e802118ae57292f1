// verifyupdate: checks an update archive against a feed file offline, exactly as the app's
// `--verify-update` does, for release checks and tests on machines without the app.
//
//   verifyupdate [--root ROOT.pem] [--build N] [--os X.Y.Z] --verify-update ARCHIVE FEED
//
// --root trusts that certificate instead of the one built in (a release is checked against the
// release root; tests against a throw-away one); --build and --os stand for the app's build and the
// system it runs on (default 0, that is any newer build, and this kernel's version). Prints the one
// line and exits 0 (accepted) or 1 (refused); 2 for wrong usage.
#include "Pelloro/Update/VerifyCommand.h"
#include "Platform/AtomicFile.h"
#include "Platform/Linux/CmsBundleSignature.h"
#include "Platform/Linux/LibarchiveUnpacker.h"

#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::string_view usage =
    "usage: verifyupdate [--root ROOT.pem] [--build N] [--os X.Y.Z] --verify-update ARCHIVE FEED\n";

} // namespace

int main(int argc, char** argv) {
    const pelloro::LibarchiveUnpacker unpacker;
    const pelloro::CmsBundleSignature signature;
    pelloro::VerifyCommand::Context context{.build = "0",
                                            .os = pelloro::VerifyCommand::runningSystem(),
                                            .unpacker = unpacker,
                                            .signature = signature};
    std::vector<std::string> arguments{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if ((argument == "--root" || argument == "--build" || argument == "--os") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--build") {
                context.build = value;
            } else if (argument == "--os") {
                context.os = value;
            } else {
                try {
                    context.requirement.rootPem =
                        pelloro::AtomicFile::read(value, pelloro::AtomicFile::anySize);
                } catch (const std::system_error& failure) {
                    std::cerr << "verifyupdate: " << failure.what() << "\n";
                    return 2;
                }
            }
        } else {
            arguments.emplace_back(argument);
        }
    }
    if (auto status = pelloro::VerifyCommand::run(arguments, context, std::cout))
        return *status;
    std::cerr << usage;
    return 2;
}
