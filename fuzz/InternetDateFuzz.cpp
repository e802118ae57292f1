/*
 * Runs the input through both date parsers and formats whatever date each returns; no result is
 * compared, so only a crash, an escaping exception or a sanitizer report counts as a failure.
 */
#include "PelloroCore/InternetDate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto date = pelloro::InternetDate::parse(text))
        (void)pelloro::InternetDate::formatWithFractions(*date);
    if (auto date = pelloro::InternetDate::parseWholeSeconds(text))
        (void)pelloro::InternetDate::format(*date);
    return 0;
}
