/*
 * Edits the handler list of one type inside the text of a cache. Both public functions pass
 * `edited` a small change to a list of ids; it splits the text into lines, finds the type's line,
 * applies the change and joins the lines again. No file is touched here, so reading and writing
 * are left to the caller.
 */
#include "Pelloro/Install/MimeInfoCache.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pelloro::MimeInfoCache {

namespace {

constexpr std::string_view group = "[MIME Cache]";

// A final "\n" adds no empty line: "a\nb\n" and "a\nb" both give {"a", "b"}.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> idsOf(std::string_view list) {
    std::vector<std::string> ids;
    while (!list.empty()) {
        const auto end = list.find(';');
        if (auto id = list.substr(0, end); !id.empty())
            ids.emplace_back(id);
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return ids;
}

// Rewrites the handlers of `mimeType` in the "[MIME Cache]" group with `change`; a list left empty
// drops the line.
template <typename Change>
std::string edited(std::string_view text, std::string_view mimeType, Change change) {
    auto lines = linesOf(text);
    // The "=" keeps a type from matching a longer one that starts with it: "text/x=" doesn't match
    // "text/xml=".
    const std::string key = std::string(mimeType) + "=";
    std::optional<std::size_t> groupAt;
    std::optional<std::size_t> lineAt;
    bool inGroup = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.starts_with('[')) {
            inGroup = line == group;
            if (inGroup && !groupAt)
                groupAt = i;
            continue;
        }
        // Only the first matching line inside the group counts; the same key under another header
        // is left alone.
        if (inGroup && !lineAt && line.starts_with(key))
            lineAt = i;
    }
    auto ids =
        lineAt ? idsOf(std::string_view(lines[*lineAt]).substr(key.size())) : std::vector<std::string>{};
    change(ids);
    std::optional<std::string> line;
    if (!ids.empty()) {
        line = key;
        for (const auto& id : ids)
            *line += id + ";";
    }
    if (lineAt) {
        if (line)
            lines[*lineAt] = *line;
        else
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*lineAt));
    } else if (line) {
        if (!groupAt) {
            if (!lines.empty() && !lines.back().empty())
                lines.emplace_back();
            lines.emplace_back(group);
            groupAt = lines.size() - 1;
        }
        // Right below the header, so the new line belongs to the group even when other groups
        // follow.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*groupAt + 1), *line);
    }
    std::string result;
    for (const auto& each : lines)
        result += each + "\n";
    return result;
}

} // namespace

std::string withHandler(std::string_view text, std::string_view mimeType, std::string_view desktopId) {
    // Erasing first moves an id that is already listed and leaves no duplicate: adding "b" to
    // "a;b;" gives "b;a;".
    return edited(text, mimeType, [desktopId](std::vector<std::string>& ids) {
        std::erase(ids, desktopId);
        ids.insert(ids.begin(), std::string(desktopId));
    });
}

std::string withoutHandler(std::string_view text, std::string_view mimeType, std::string_view desktopId) {
    return edited(text, mimeType, [desktopId](std::vector<std::string>& ids) { std::erase(ids, desktopId); });
}

} // namespace pelloro::MimeInfoCache
