// Every address the page navigates to or opens reaches the link policy.
#include "PelloroCore/LinkPolicy.h"
#include "PelloroCore/ProductConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The scheme as a reader of the raw text sees it, lower case; empty when there is none.
std::string leadingScheme(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (char c : text.substr(0, colon)) {
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!alpha && !(other && !scheme.empty()))
            return {};
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using pelloro::LinkDecision;
    namespace LinkPolicy = pelloro::LinkPolicy;
    std::string_view address(reinterpret_cast<const char*>(data), size);
    std::string_view base = pelloro::product::serviceBase;

    auto scheme = leadingScheme(address);
    bool web = scheme == "http" || scheme == "https";
    for (int flags = 0; flags < 16; ++flags) {
        bool mainFrame = flags & 1, newWindow = flags & 2, userClick = flags & 4, storeCopy = flags & 8;
        auto decision = LinkPolicy::decide(address, base, mainFrame, newWindow, userClick, storeCopy);
        // Only a click or a new window may hand a non-web address to another application, and a
        // local file never.
        if (decision == LinkDecision::openOutside && !web && (scheme == "file" || (!userClick && !newWindow)))
            std::abort();
        if (scheme.empty() && decision != LinkDecision::ignore)
            std::abort();
        if (scheme == "javascript" && decision != LinkDecision::ignore)
            std::abort();
    }
    (void)LinkPolicy::isFile(address);
    (void)LinkPolicy::isApp(address, base);
    // The same bytes as the base address, which a development override sets from the environment.
    (void)LinkPolicy::isApp("http://127.0.0.1:8080/inbox", address);
    (void)LinkPolicy::decide("http://127.0.0.1:8080/inbox", address, true, false, true, false);
    return 0;
}
