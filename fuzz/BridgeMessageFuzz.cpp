// A message body the page posts to the bridge, read for its command, and page text made into a log
// line: the command comes only from a body within the limit, and the line is one line of bounded
// length with no control character in it.
#include "PelloroCore/BridgeCommand.h"
#include "PelloroCore/LogText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto command = pelloro::BridgeCommand::of(text);
    if (command.has_value() != (size <= pelloro::BridgeCommand::mostBytes))
        std::abort();
    if (command && command->size() > size)
        std::abort();

    const std::size_t most = size % 64;
    const auto line = pelloro::LogText::quoted(text, most);
    // Each byte kept is written in at most four ("\x1b"), plus the quotes and the note of the length.
    if (line.size() > most * 4 + 2 + 40)
        std::abort();
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            std::abort();
    }
    return 0;
}
