/*
 * Builds menu rows through one factory per kind and compares them by what the user sees, so a list
 * that differs only in its closures counts as unchanged.
 */
#include "Platform/StatusItem.h"

#include <algorithm>

namespace pelloro {

StatusItemRow StatusItemRow::item(std::string title, std::function<void()> run,
                                  std::optional<KeyHint> keyHint, bool enabled) {
    StatusItemRow row;
    row.kind = Kind::item;
    row.title = std::move(title);
    row.enabled = enabled;
    row.keyHint = std::move(keyHint);
    row.run = std::move(run);
    return row;
}

StatusItemRow StatusItemRow::separator() {
    // A fresh row starts disabled with no closure, and separators and notes rely on that.
    StatusItemRow row;
    row.kind = Kind::separator;
    return row;
}

StatusItemRow StatusItemRow::note(std::string text, std::optional<std::string> iconName) {
    StatusItemRow row;
    row.kind = Kind::note;
    row.title = std::move(text);
    row.iconName = std::move(iconName);
    return row;
}

// A new field that shows in the menu must be compared here too, or its changes go unnoticed.
bool StatusItemRow::looksLike(const StatusItemRow& other) const {
    return kind == other.kind && title == other.title && enabled == other.enabled &&
           keyHint == other.keyHint && iconName == other.iconName;
}

bool sameLook(const std::vector<StatusItemRow>& a, const std::vector<StatusItemRow>& b) {
    // Given both ends, std::equal answers false for lists of different lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const StatusItemRow& x, const StatusItemRow& y) { return x.looksLike(y); });
}

} // namespace pelloro
