// The shown-notice memory as read back from the settings file: any stored value gives a usable memory.
#include "PelloroCore/ShownNotices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string stored(reinterpret_cast<const char*>(data), size);
    auto shown = pelloro::ShownNotices::restore(stored);
    if (shown.ids.size() > pelloro::ShownNotices::capacity)
        std::abort();
    (void)shown.firstTime("fuzz-id");
    if (shown.firstTime("fuzz-id") || shown.ids.size() > pelloro::ShownNotices::capacity)
        std::abort();
    // What is written reads back as the same memory.
    if (pelloro::ShownNotices::restore(shown.encoded()) != shown)
        std::abort();
    return 0;
}
