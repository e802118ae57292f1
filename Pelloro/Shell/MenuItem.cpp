/*
 * Makes menu items of four kinds and turns a menu key with its modifiers into GTK accelerator
 * text. The factories start from a default item and set just the fields their kind needs, so what
 * they leave alone keeps the header's defaults. An item's `accelerator` passes its key and
 * modifiers to the free function, which names the key first and then puts the modifier parts in
 * front.
 */
#include "Pelloro/Shell/MenuItem.h"

#include <array>
#include <utility>

namespace pelloro {

namespace {

using Modifiers = Shortcut::Modifiers;

struct KeyName {
    std::string_view key;
    std::string_view name;
};

// Characters that are not their own key name, named as GDK names their keys.
constexpr auto keyNames = std::to_array<KeyName>({
    {" ", "space"},       {",", "comma"},        {".", "period"},      {"/", "slash"},
    {"\\", "backslash"},  {";", "semicolon"},    {"'", "apostrophe"},  {"`", "grave"},
    {"[", "bracketleft"}, {"]", "bracketright"}, {"-", "minus"},       {"=", "equal"},
    {"+", "plus"},        {"!", "exclam"},       {"@", "at"},          {"#", "numbersign"},
    {"$", "dollar"},      {"%", "percent"},      {"^", "asciicircum"}, {"&", "ampersand"},
    {"*", "asterisk"},    {"(", "parenleft"},    {")", "parenright"},  {"_", "underscore"},
    {"{", "braceleft"},   {"}", "braceright"},   {"|", "bar"},         {":", "colon"},
    {"\"", "quotedbl"},   {"<", "less"},         {">", "greater"},     {"?", "question"},
    {"~", "asciitilde"},  {"⇥", "Tab"},          {"↩", "Return"},      {"⌫", "BackSpace"},
    {"⌦", "Delete"},      {"⎋", "Escape"},       {"←", "Left"},        {"→", "Right"},
    {"↓", "Down"},        {"↑", "Up"},           {"↖", "Home"},        {"↘", "End"},
    {"⇞", "Page_Up"},     {"⇟", "Page_Down"},
});

// Symbols such as "⇥" are several bytes long, so keys are compared as whole strings. The result
// views a string literal and stays valid after the call.
std::optional<std::string_view> keyName(std::string_view key) {
    for (const auto& entry : keyNames)
        if (entry.key == key)
            return entry.name;
    return std::nullopt;
}

} // namespace

std::optional<std::string> accelerator(std::string_view key, Modifiers modifiers) {
    std::string name;
    // The size test comes first so that `key[0]` is never read from an empty key; that one falls
    // through to the table, matches nothing and gives none. "Q" becomes 'Q' - 'A' + 'a', which is
    // "q", without adding Shift.
    if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9')))
        name = key;
    else if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
        name = static_cast<char>(key[0] - 'A' + 'a');
    else if (auto named = keyName(key))
        name = *named;
    else
        return std::nullopt;

    std::string text;
    if (modifiers.contains(Modifiers::command))
        text += "<Control>";
    if (modifiers.contains(Modifiers::shift))
        text += "<Shift>";
    if (modifiers.contains(Modifiers::option))
        text += "<Alt>";
    if (modifiers.contains(Modifiers::control))
        text += "<Super>";
    return text + name;
}

MenuItem MenuItem::action(std::string title, std::string key, std::function<void()> run) {
    MenuItem item;
    item.kind = Kind::action;
    item.title = std::move(title);
    item.key = std::move(key);
    // Assigning an empty function would replace the default no-op, and calling `run` would then
    // throw.
    if (run)
        item.run = std::move(run);
    return item;
}

MenuItem MenuItem::editing(std::string title, std::string command, std::string key, Modifiers modifiers) {
    MenuItem item;
    item.kind = Kind::editing;
    item.title = std::move(title);
    item.key = std::move(key);
    item.modifiers = modifiers;
    item.command = std::move(command);
    return item;
}

MenuItem MenuItem::window(std::string title, std::string command, std::string key, Modifiers modifiers) {
    // Both kinds carry a command name and no closure; only the kind, and so the receiver, differs.
    MenuItem item = editing(std::move(title), std::move(command), std::move(key), modifiers);
    item.kind = Kind::window;
    return item;
}

MenuItem MenuItem::separator() {
    MenuItem item;
    item.kind = Kind::separator;
    return item;
}

std::optional<std::string> MenuItem::accelerator() const {
    if (kind == Kind::separator)
        return std::nullopt;
    // Qualified because the member of the same name hides the free function here.
    return pelloro::accelerator(key, modifiers);
}

} // namespace pelloro
