#include "Platform/Linux/SymbolIcons.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace pelloro {

namespace {

const std::map<std::string_view, std::string_view>& symbolIcons() {
    static const std::map<std::string_view, std::string_view> icons{
        // Two-colour and special shapes the icon theme has no match for.
        {"info.circle.fill", "pelloro-info-circle-fill-symbolic"},
        {"exclamationmark.triangle.fill", "pelloro-exclamationmark-triangle-fill-symbolic"},
        {"exclamationmark.circle.fill", "pelloro-exclamationmark-circle-fill-symbolic"},
        {"pin", "pelloro-pin-symbolic"},
        {"pin.fill", "pelloro-pin-fill-symbolic"},
        {"arrow.up.right.square", "pelloro-arrow-up-right-square-symbolic"},
        {"arrow.right", "pelloro-arrow-right-symbolic"},
        // The panel strip's own, so that showing the panel draws only pictures of the app's.
        {"ellipsis", "pelloro-ellipsis-symbolic"},
        {"arrow.up.left.and.arrow.down.right", "pelloro-arrow-up-left-and-arrow-down-right-symbolic"},
        // The freedesktop icons.
        {"checkmark", "object-select-symbolic"},
        {"folder", "folder-symbolic"},
        {"wifi.slash", "network-wireless-offline-symbolic"},
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"keyboard", "input-keyboard-symbolic"},
        {"bell", "preferences-system-notifications-symbolic"},
        {"bell.badge", "preferences-system-notifications-symbolic"},
        {"envelope", "mail-unread-symbolic"},
        {"xmark.circle.fill", "edit-clear-symbolic"},
        {"arrow.down.circle", "folder-download-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"power", "system-shutdown-symbolic"},
        {"xmark", "window-close-symbolic"},
    };
    return icons;
}

} // namespace

std::vector<std::string_view> knownSymbols() {
    std::vector<std::string_view> names;
    for (const auto& [symbol, icon] : symbolIcons())
        names.push_back(symbol);
    return names;
}

std::string iconNameForSymbol(std::string_view symbol) {
    const auto& icons = symbolIcons();
    if (auto found = icons.find(symbol); found != icons.end())
        return std::string(found->second);
    constexpr std::string_view suffix = "-symbolic";
    if (symbol.size() > suffix.size() && symbol.substr(symbol.size() - suffix.size()) == suffix)
        return std::string(symbol);
    return "image-missing";
}

int iconPixelSize(double fontSize) {
    // A symbol at a font size is about as tall as the font's capitals plus a little.
    return std::max(1, static_cast<int>(std::lround(fontSize * 1.15)));
}

} // namespace pelloro
