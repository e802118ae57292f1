#include "PelloroCore/ShownNotices.h"

#include <algorithm>

namespace pelloro {

bool ShownNotices::firstTime(const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
        return false;
    ids.push_back(id);
    if (ids.size() > capacity)
        ids.erase(ids.begin(), ids.end() - capacity);
    return true;
}

nlohmann::json ShownNotices::toJson() const {
    return {{"ids", ids}};
}

std::string ShownNotices::encoded() const {
    // Ids come from decoded JSON and are text; should one not be, it is stored with replacement
    // characters rather than losing the whole memory.
    return toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ShownNotices ShownNotices::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path);
    const auto& list = object.array("ids");
    ShownNotices shown;
    size_t skip = list.size() > capacity ? list.size() - capacity : 0;
    shown.ids.reserve(list.size() - skip);
    for (size_t index = 0; index < list.size(); ++index) {
        // Every element is checked, also those dropped, so a damaged list is refused as a whole.
        auto elementPath = object.pathTo("ids");
        elementPath.push_back(std::to_string(index));
        auto id = NoticeDecoding::string(list[index], elementPath);
        if (index >= skip)
            shown.ids.push_back(std::move(id));
    }
    return shown;
}

ShownNotices ShownNotices::restore(const std::optional<std::string>& stored) {
    if (!stored)
        return {};
    try {
        return NoticeDecoding::decode<ShownNotices>(*stored);
    } catch (const DecodeError&) {
        return {};
    }
}

} // namespace pelloro
