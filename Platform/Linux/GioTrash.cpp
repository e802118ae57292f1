/*
 * Moves one path to the Trash with a blocking GIO call and turns failure into an exception.
 */
#include "Platform/Linux/GioTrash.h"

#include "Platform/Linux/Ownership.h"

#include <gio/gio.h>
#include <stdexcept>
#include <string>

namespace pelloro {

void GioTrash::trash(const std::filesystem::path& path) {
    const auto file = Ref<GFile>::adopt(g_file_new_for_path(path.c_str()));
    Error error;
    if (g_file_trash(file.get(), nullptr, error.out()))
        return;
    // GIO's own message is preferred; the fallback text covers a failure that set no error.
    throw std::runtime_error(error ? std::string(error.message())
                                   : "can't put " + path.string() + " in the Trash");
}

} // namespace pelloro
