// The autostart entry carries a program path the user chose, with any characters in it. Whatever
// entry is written must read back, through the entry format's escapes, its field codes and its
// quoting as GLib reads them, to exactly that program with the login flag.
#include "Pelloro/Install/DesktopEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <glib.h>
#include <string>
#include <vector>

namespace {

// The Exec value with its field codes expanded: "%%" is "%"; the entry never holds another code.
std::string expandFieldCodes(const std::string& exec) {
    std::string text;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%') {
            if (i + 1 >= exec.size() || exec[i + 1] != '%')
                std::abort();
            ++i;
        }
        text += exec[i];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string executable(reinterpret_cast<const char*>(data), size);
    const auto entry = pelloro::DesktopEntry::autostartEntry(executable);
    if (!entry)
        return 0;

    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_data(file, entry->data(), entry->size(), G_KEY_FILE_NONE, nullptr))
        std::abort();
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar* tryExec = g_key_file_get_string(file, "Desktop Entry", "TryExec", nullptr);
    g_key_file_free(file);
    if (!exec || !tryExec || tryExec != executable)
        std::abort();

    gchar** argv = nullptr;
    if (!g_shell_parse_argv(expandFieldCodes(exec).c_str(), nullptr, &argv, nullptr))
        std::abort();
    std::vector<std::string> read(argv, argv + g_strv_length(argv));
    g_strfreev(argv);
    g_free(exec);
    g_free(tryExec);

    const std::vector<std::string> direct{executable, std::string(pelloro::DesktopEntry::loginFlag)};
    const std::vector<std::string> throughShell{"/bin/sh", "-c", "exec \"$0\" \"$@\"", executable,
                                                std::string(pelloro::DesktopEntry::loginFlag)};
    if (read != direct && read != throughShell)
        std::abort();
    // systemd's autostart generator skips a program path with a backslash.
    if (read.front().find('\\') != std::string::npos)
        std::abort();
    return 0;
}
