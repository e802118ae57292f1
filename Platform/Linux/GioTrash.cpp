#include "Platform/Linux/GioTrash.h"

#include "Platform/Linux/GObjectPtr.h"

#include <gio/gio.h>
#include <stdexcept>
#include <string>

namespace pelloro {

void GioTrash::trash(const std::filesystem::path& path) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* error = nullptr;
    if (g_file_trash(file.get(), nullptr, &error))
        return;
    GErrorPtr failure(error);
    throw std::runtime_error(failure ? std::string(failure->message)
                                     : "can't put " + path.string() + " in the Trash");
}

} // namespace pelloro
