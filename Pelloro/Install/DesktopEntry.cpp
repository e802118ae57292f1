#include "Pelloro/Install/DesktopEntry.h"

#include "PelloroCore/ProductConfig.h"

#include <iterator>
#include <unicode/utf8.h>

namespace pelloro::DesktopEntry {

namespace {

// Characters that force quoting.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

// Tab, newline and carriage return have string escapes; every other control character (and DEL) has
// no way into a value.
bool carriable(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    if (static_cast<std::size_t>(length) != text.size())
        return false;
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0)
            return false;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> quoteArgument(std::string_view argument, bool program) {
    if (!carriable(argument))
        return std::nullopt;
    bool quoted = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos ||
                  (program && argument.find('=') != std::string_view::npos);
    std::string text;
    if (quoted)
        text += '"';
    for (char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            text += '\\';
        // Field codes are expanded in quoted and unquoted arguments alike, so a literal % is always
        // doubled.
        if (c == '%')
            text += '%';
        text += c;
    }
    if (quoted)
        text += '"';
    return text;
}

std::string escapeValue(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\r':
            text += "\\r";
            break;
        case ' ':
            text += i == 0 ? "\\s" : " ";
            break;
        default:
            text += c;
        }
    }
    return text;
}

std::optional<std::string> execValue(const std::vector<std::string>& command) {
    if (command.empty() || command.front().empty())
        return std::nullopt;
    std::string line;
    for (std::size_t i = 0; i < command.size(); ++i) {
        auto quoted = quoteArgument(command[i], i == 0);
        if (!quoted)
            return std::nullopt;
        if (i > 0)
            line += ' ';
        line += *quoted;
    }
    return escapeValue(line);
}

std::string applicationEntry(const std::vector<Field>& fields) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.5\n"
                       "Name=Pelloro\n";
    for (const auto& [key, value] : fields)
        text.append(key).append("=").append(value).append("\n");
    return text;
}

std::string autostartFileName() {
    return std::string(product::bundleIdentifier) + ".desktop";
}

std::filesystem::path autostartPath(const std::filesystem::path& configHome) {
    return configHome / "autostart" / autostartFileName();
}

std::optional<std::string> startingExecValue(std::string_view executable, std::vector<std::string> arguments,
                                             std::string_view throughShell) {
    std::vector<std::string> command{std::string(executable)};
    if (executable.find_first_of(throughShell) != std::string_view::npos)
        command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\""});
    command.insert(command.end(), std::make_move_iterator(arguments.begin()),
                   std::make_move_iterator(arguments.end()));
    return execValue(command);
}

std::optional<std::string> autostartEntry(std::string_view executable) {
    // The session's starter is often systemd's autostart generator: a backslash needs the shell too.
    auto exec = startingExecValue(executable, {std::string(loginFlag)}, "%\\");
    if (!exec)
        return std::nullopt;
    // TryExec: when the copy has been moved or deleted the session skips the entry quietly instead of
    // failing to start it. It names a file, so it takes the string escapes only. NoDisplay stays off:
    // the desktop's startup settings list the entry, so the user can see and remove it there too.
    return applicationEntry({{"TryExec", escapeValue(executable)},
                             {"Exec", *exec},
                             {"Terminal", "false"},
                             {"StartupNotify", "false"},
                             {"X-GNOME-Autostart-enabled", "true"}});
}

} // namespace pelloro::DesktopEntry
