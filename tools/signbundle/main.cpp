// signbundle: seals a Pelloro.app bundle for release.
//
//   signbundle --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] Pelloro.app
//
// Writes Contents/_CodeSignature/ (the manifest of every file and the detached CMS signature over
// it), replacing an older seal. The app accepts a copy only when the certificate's subject OU is the
// team identifier it is built with, its extended key usage includes codeSigning, and it leads,
// through the intermediates of CHAIN.pem, to the root certificate built into the app. A failure
// leaves an older seal in place. Exit status: 0 sealed, 1 failed, 2 wrong usage.
#include "Platform/AtomicFile.h"
#include "Platform/Linux/CmsBundleSignature.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view usage =
    "usage: signbundle --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] Pelloro.app\n";

struct Options {
    std::string key;
    std::string certificate;
    std::optional<std::string> chain;
    std::string bundle;
};

std::optional<Options> parse(const std::vector<std::string_view>& arguments) {
    Options options;
    std::optional<std::string> bundle;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--key" || argument == "--cert" || argument == "--chain") {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            std::string value(arguments[++i]);
            if (argument == "--key")
                options.key = value;
            else if (argument == "--cert")
                options.certificate = value;
            else
                options.chain = value;
        } else if (argument.starts_with("-") || bundle) {
            return std::nullopt;
        } else {
            bundle = std::string(argument);
        }
    }
    if (!bundle || options.key.empty() || options.certificate.empty())
        return std::nullopt;
    options.bundle = *bundle;
    return options;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto options = parse(arguments);
    if (!options) {
        std::cerr << usage;
        return 2;
    }
    try {
        const auto read = [](const std::string& path) {
            return pelloro::AtomicFile::read(path, pelloro::AtomicFile::anySize);
        };
        pelloro::CmsBundleSignature::SigningIdentity identity{read(options->key), read(options->certificate),
                                                              options->chain ? read(*options->chain) : ""};
        pelloro::CmsBundleSignature::sign(options->bundle, identity);
    } catch (const std::exception& e) {
        std::cerr << "signbundle: " << e.what() << "\n";
        return 1;
    }
    std::cout << "signed " << options->bundle << "\n";
    return 0;
}
