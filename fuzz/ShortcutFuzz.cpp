// A stored "shortcut" value is read from the settings file, which anything can write.
#include "PelloroCore/Shortcut.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto shortcut = pelloro::Shortcut::decode(bytes);
    if (!shortcut)
        return 0;
    // Whatever reads must store back to the same value, and every view of it must be computable.
    if (pelloro::Shortcut::decode(shortcut->encode()) != shortcut)
        std::abort();
    (void)shortcut->display();
    (void)shortcut->display(bytes.substr(0, 8));
    (void)shortcut->problem();
    (void)shortcut->knownClash();
    (void)shortcut->carbonModifiers();
    (void)std::hash<pelloro::Shortcut>{}(*shortcut);
    return 0;
}
