// The seal's manifest carries every file of a bundle by name, and names are the archive's to choose.
// Whatever the files are called and hold, a bundle sealed as it is verifies, and the same bundle with
// one file changed, added or removed does not.
#include "Support/TestSigning.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace pelloro;

namespace {

struct Setup {
    TestSigning::Chain chain = TestSigning::makeChain();
    BundleSignature::Requirement requirement{std::string(TestSigning::identifier),
                                             std::string(TestSigning::team), chain.root.certificatePem};
    fs::path root = [] {
        std::string pattern = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              "pelloro-seal-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
};

const Setup& setup() {
    static const Setup made;
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& s = setup();
    const CmsBundleSignature signature;
    fs::remove_all(s.root / "b");
    const auto app = TestSigning::writeSampleBundle(s.root / "b");

    // The input is up to four files, "name\ncontents" separated by a NUL byte, under Resources.
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<fs::path> written;
    std::size_t at = 0;
    while (at <= input.size() && written.size() < 4) {
        const auto end = std::min(input.find('\0', at), input.size());
        const auto part = input.substr(at, end - at);
        at = end + 1;
        const auto newline = part.find('\n');
        const auto name = part.substr(0, newline);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            continue;
        const auto path = app / "Contents/Resources" / name;
        if (fs::exists(fs::symlink_status(path)))
            continue;
        TestSigning::writeFile(path, newline == std::string::npos ? "" : part.substr(newline + 1));
        written.push_back(path);
    }

    try {
        CmsBundleSignature::sign(app, s.chain.signer);
    } catch (const std::runtime_error&) {
        return 0; // a name the seal can't carry is refused when sealing, never sealed wrongly
    }
    if (auto failure = signature.verify(app, s.requirement))
        std::abort();

    if (!written.empty()) {
        TestSigning::writeFile(written.back(), "changed after sealing");
        if (!signature.verify(app, s.requirement) && input.find("changed after sealing") == std::string::npos)
            std::abort();
        fs::remove(written.back());
        if (!signature.verify(app, s.requirement))
            std::abort();
    }
    TestSigning::writeFile(app / "Contents/Resources/added after sealing", "x");
    if (!signature.verify(app, s.requirement))
        std::abort();
    return 0;
}
