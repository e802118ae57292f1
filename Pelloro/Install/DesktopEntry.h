// The XDG autostart entry behind open at login, written as text.
//
// Open at login puts one desktop entry in the user's autostart folder; the session starts whatever its
// `Exec` line names, with `loginFlag` so the launch knows it came from there. The
// executable's path is the user's to choose (any folder, any characters), so it passes through the
// entry format's own escaping: the argument is quoted when it holds a reserved character (with `"`,
// backtick, `$` and `\` escaped inside the quotes), `%` is doubled so no field code is read into it,
// and the line then gets the escapes of a string value (`\\`, `\n`, `\t`, `\r`). A program path with
// `%` or `\` in it is started through `/bin/sh -c 'exec "$0" "$@"'`, because GLib looks the program up
// before it reads `%%` back and systemd's autostart generator skips a program path with a backslash. A
// path the format cannot carry (control characters other than tab, newline and carriage return; bytes
// that are not UTF-8) gives none, and the caller reports open at login as failed rather than writing
// an entry that starts something else.
//
//   auto text = DesktopEntry::autostartEntry(executable);  // ".../Pelloro.app/Contents/MacOS/Pelloro"
//   if (text) writeAtomically(DesktopEntry::autostartPath(configHome), *text);
//
// Nothing here touches the file system. Plain values; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro::DesktopEntry {

// The argument the autostart entry adds, so the launch knows it came from there.
inline constexpr std::string_view loginFlag = "--login";

// One argument of an `Exec` line, quoted when needed and with `%` doubled, before the string escapes.
// `program` marks the executable, which is quoted when it holds "=" as well. None when the format
// cannot carry the text.
std::optional<std::string> quoteArgument(std::string_view argument, bool program = false);

// The escapes of a string value: backslash, newline, tab and carriage return, and a leading space as
// "\s" so it is not taken for the space around "=".
std::string escapeValue(std::string_view value);

// The whole `Exec` value as written in the file, program first; none when any part cannot be carried
// or there is no program.
std::optional<std::string> execValue(const std::vector<std::string>& command);

// The `Exec` value that starts `executable` with `arguments`. A program path holding any of
// `throughShell` is started through `/bin/sh -c 'exec "$0" "$@"'`, which takes it as a positional
// argument (never as script text): GLib looks the program up before it reads "%%" back as "%", and
// systemd's autostart generator skips a program path with a backslash.
std::optional<std::string> startingExecValue(std::string_view executable, std::vector<std::string> arguments,
                                             std::string_view throughShell);

// One line of an entry, "Key=value", the value as it goes in the file (escaped already).
struct Field {
    std::string_view key;
    std::string value;
};

// An entry that starts this app: the group line, the type, version and name every one of the app's
// entries has, then `fields` in their order.
std::string applicationEntry(const std::vector<Field>& fields);

// The entry's file name, from the bundle identifier: "com.pelloro.mac.desktop".
std::string autostartFileName();

// Where the entry lives: the "autostart" folder of the user's configuration folder
// ($XDG_CONFIG_HOME, usually ~/.config).
std::filesystem::path autostartPath(const std::filesystem::path& configHome);

// The whole entry that starts `executable` with the login flag at login, or none when the path
// cannot be carried.
std::optional<std::string> autostartEntry(std::string_view executable);

} // namespace pelloro::DesktopEntry
