#include "Pelloro/Windows/ToggleCommand.h"

#include <algorithm>

namespace pelloro {

namespace {

bool plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == '@' || c == ':';
}

} // namespace

std::string toggleCommand(const std::filesystem::path& executable) {
    const std::string path = executable.string();
    if (!path.empty() && std::all_of(path.begin(), path.end(), plain))
        return path + " --toggle";
    // Inside single quotes nothing is special but the quote itself, which closes, escapes and reopens.
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "' --toggle";
}

} // namespace pelloro
