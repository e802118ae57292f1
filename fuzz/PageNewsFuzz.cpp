// The page's answer to news, and a clicked notification's stored details: read back the same, and
// read as an open request.
#include "PelloroCore/PageNews.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)pelloro::PageNews::Opened::fromAnswer(text);
    auto details = nlohmann::json::parse(text, nullptr, false);
    if (details.is_discarded())
        return 0;
    const auto info = pelloro::NotificationInfo::fromJson(details);
    if (pelloro::NotificationInfo::fromJson(info.toJson()) != info)
        std::abort();
    if (auto news = pelloro::PageNews::open(info)) {
        if (news->kind != pelloro::PageNews::Kind::open || news->threadId.empty() || !news->businessId ||
            news->businessId->empty())
            std::abort();
        (void)pelloro::PageNews::scriptArgument({*news}).dump();
    }
    return 0;
}
