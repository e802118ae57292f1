/*
 * Parses the text once and looks up each fact on its own, so one bad key leaves the others
 * readable.
 */
#include "PelloroCore/BundleInfo.h"

#include "PelloroCore/JsonText.h"

namespace pelloro {

std::optional<BundleInfo> BundleInfo::decode(std::string_view text) {
    const auto json = JsonText::tryParse(text);
    if (!json || !json->is_object())
        return std::nullopt;
    auto textOf = [&](const char* key) -> std::optional<std::string> {
        const auto found = json->find(key);
        if (found == json->end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    // The order must match the fields' declaration: all share one type, so a swap would still
    // compile.
    return BundleInfo{textOf("identifier"), textOf("version"), textOf("build"), textOf("notice")};
}

} // namespace pelloro
