// One item of the app's own menus as a plain value, and the keyboard accelerator its key becomes.
//
// Menus are described here, not built: the main menu and the panel strip's More menu are lists of
// `MenuItem`s that the GTK layer turns into menus and into accelerators on the app's own windows.
// An item either runs a closure, asks the focused web view for an editing command, or asks the
// focused window for a window command (full screen).
//
//   MenuItem::action("Reload", "r", [&] { web.reload(); }).accelerator();  // "<Control>r"
//
// Keys are written the way the menus show them: a lower-case character ("q", ",", "+") with command as
// the modifier unless others are given. Linux has no global menu bar and uses Ctrl where this app's
// menus use ⌘, so `accelerator` maps command → <Control>, option → <Alt>, shift → <Shift> and
// control → <Super>. Control goes to Super always, not only beside command, so ⌃⌘F becomes
// <Control><Super>f and no two of the four modifiers ever land on one key. (The global hot key keeps its
// own mapping, command → Super and control → Control; for ⌃⌘ the two agree.) Plain values; main thread
// for `run`.
#pragma once

#include "PelloroCore/Shortcut.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

struct MenuItem {
    enum class Kind {
        action,    // runs `run`
        editing,   // the focused web view's editing command named by `command`
        window,    // the focused window's command named by `command`
        separator, //
    };

    Kind kind = Kind::action;
    std::string title;
    std::string key; // empty for none
    Shortcut::Modifiers modifiers = Shortcut::Modifiers::command;
    std::function<void()> run = [] {};
    std::string command;

    // An item that runs `run`, with command as its key's modifier; an empty key gives no accelerator.
    // An empty `run` does nothing.
    static MenuItem action(std::string title, std::string key, std::function<void()> run);
    static MenuItem editing(std::string title, std::string command, std::string key,
                            Shortcut::Modifiers modifiers);
    static MenuItem window(std::string title, std::string command, std::string key,
                           Shortcut::Modifiers modifiers);
    static MenuItem separator();

    // The GTK accelerator for this item's key, or none.
    std::optional<std::string> accelerator() const;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// The GTK accelerator string ("<Control><Shift>z") for a menu key and its modifiers, or none when the
// key is empty or no key GTK can name. Letters are taken in lower case (shift is a modifier of its
// own); punctuation and the arrow and editing symbols get their key names ("comma", "Tab"). Modifier
// bits other than the four are ignored.
std::optional<std::string> accelerator(std::string_view key, Shortcut::Modifiers modifiers);

} // namespace pelloro
