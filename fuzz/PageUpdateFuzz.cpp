// The page's state comes from a script running in a web page, and the live version from the network.
#include "PelloroCore/PageUpdate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace PageUpdate = pelloro::PageUpdate;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto live = PageUpdate::liveVersion(bytes);
    auto state = PageUpdate::PageState::fromScriptResult(bytes);
    if (state) {
        auto decision = PageUpdate::decide(*state, live);
        if (!state->version && decision != PageUpdate::Decision::unknown())
            std::abort();
    }
    // Arbitrary bytes (invalid UTF-8 included) as versions and paths.
    PageUpdate::PageState raw{std::string(bytes), std::string(bytes), size % 2 == 0};
    auto decision = PageUpdate::decide(raw, std::string(bytes.substr(size / 2)));
    if (decision == PageUpdate::Decision::reload() && !raw.path.starts_with("/inbox"))
        std::abort();
    return 0;
}
