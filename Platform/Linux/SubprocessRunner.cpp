/*
 * Runs command-line tools by full path, either waiting for their merged output and exit state or
 * leaving them to run alone. Both ways check the tool and build the argument vector first, set up
 * a launcher with /dev/null as input, then spawn; a refused path or a failed start is thrown as
 * ProcessError. A tool that starts but exits non-zero is not an error: its status goes back in the
 * result, beside the output repaired to valid UTF-8.
 */
#include "Platform/Linux/SubprocessRunner.h"

#include "Platform/Linux/Ownership.h"

#include <gio/gio.h>
#include <unistd.h>

namespace pelloro {

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const char* p = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    while (p < end) {
        const gchar* validEnd = nullptr;
        // On bad input validEnd is the first byte that doesn't fit, so the good stretch is copied
        // whole and one byte is replaced before trying again. An a, the byte 0xFF and a b give a,
        // U+FFFD, b; a three-byte character cut off after two bytes gives two U+FFFD.
        g_utf8_validate_len(p, static_cast<gsize>(end - p), &validEnd);
        out.append(p, validEnd);
        p = validEnd;
        if (p == end)
            break;
        // GLib stops at a NUL byte although it is valid UTF-8; keep it as it is.
        out += *p == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD");
        ++p;
    }
    return out;
}

namespace {

// GSubprocess would search PATH for a bare name; a tool is always named by its full path.
std::vector<const gchar*> commandLine(const std::string& tool, const std::vector<std::string>& arguments) {
    if (tool.empty() || tool.front() != '/')
        throw ProcessError("not an absolute path: " + tool);
    // The entries point into tool and arguments, so both must outlive the vector. The two extra
    // places hold the tool itself and the closing null.
    std::vector<const gchar*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(tool.c_str());
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return argv;
}

void enterOwnSession(gpointer) {
    setsid();
}

Ref<GSubprocess> spawn(const Ref<GSubprocessLauncher>& launcher, const std::string& tool,
                       const std::vector<const gchar*>& argv) {
    Error error;
    auto process =
        Ref<GSubprocess>::adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
    if (!process)
        throw ProcessError(error ? error.message() : "cannot start " + tool);
    return process;
}

} // namespace

void SubprocessRunner::startDetached(const std::string& tool, const std::vector<std::string>& arguments) {
    auto argv = commandLine(tool, arguments);
    const auto launcher = Ref<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_set_stdin_file_path(launcher.get(), "/dev/null");
    // Its own session, so the terminal or session manager that ends this process leaves it running.
    g_subprocess_launcher_set_child_setup(launcher.get(), enterOwnSession, nullptr, nullptr);
    spawn(launcher, tool, argv);
}

ProcessResult SubprocessRunner::run(const std::string& tool, const std::vector<std::string>& arguments) {
    auto argv = commandLine(tool, arguments);

    const auto launcher = Ref<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
    g_subprocess_launcher_set_stdin_file_path(launcher.get(), "/dev/null");
    const auto process = spawn(launcher, tool, argv);

    // Reads the pipe to its end, then waits for the exit.
    GBytes* output = nullptr;
    Error error;
    if (!g_subprocess_communicate(process.get(), nullptr, nullptr, &output, nullptr, error.out())) {
        // The child may still be running after a failed read; it is killed and waited for so that
        // none is left behind the exception.
        g_subprocess_force_exit(process.get());
        g_subprocess_wait(process.get(), nullptr, nullptr);
        throw ProcessError(std::string("cannot read the output of ") + tool + ": " + error.message());
    }
    const BytesPtr bytes(output);

    ProcessResult result;
    if (bytes) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        result.output = repairUtf8(std::string_view(data ? data : "", data ? size : 0));
    }
    // A tool that calls exit 3 gives status 3; one ended by SIGKILL gives signalled and status 9.
    if (g_subprocess_get_if_exited(process.get())) {
        result.status = g_subprocess_get_exit_status(process.get());
    } else if (g_subprocess_get_if_signaled(process.get())) {
        result.signalled = true;
        result.status = g_subprocess_get_term_sig(process.get());
    }
    return result;
}

} // namespace pelloro
