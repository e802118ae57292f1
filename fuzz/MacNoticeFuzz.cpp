// A notice as the live connection or the missed list hands it over: through the shared decoder, the
// derived names, the device check and the page news made from it.
#include "PelloroCore/MacNotice.h"
#include "PelloroCore/PageNews.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<pelloro::MacNotice> decoded;
    try {
        decoded = pelloro::NoticeDecoding::decode<pelloro::MacNotice>(text);
    } catch (const pelloro::DecodeError& error) {
        (void)error.pathText();
        return 0;
    }
    const auto& notice = *decoded;
    if (const auto* mail = notice.mail()) {
        (void)mail->firstName();
        (void)mail->senderName();
        if (mail->initials().empty())
            std::abort();
    }
    (void)notice.isFor(std::nullopt);
    (void)notice.isFor(std::string("device"));
    auto news = pelloro::PageNews::from({notice, notice}, pelloro::PageNews::readAheadLimit);
    if (news.size() > 1)
        std::abort();
    // Decoded text is valid UTF-8, so the page's argument always writes.
    (void)pelloro::PageNews::scriptArgument(news).dump();
    return 0;
}
