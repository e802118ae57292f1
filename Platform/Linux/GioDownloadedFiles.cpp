/*
 * Picks the folder for downloads, judges by content type whether a file would run, and hands files
 * to the desktop. Opening goes straight to `launch`; revealing asks the file manager first and
 * uses `launch` on the folder when that fails. The requests under way share one cancellable, which
 * the destructor cancels, so their callbacks work on copies and touch no member.
 */
#include "Platform/Linux/GioDownloadedFiles.h"

#include "Platform/Log.h"

#include <array>
#include <string_view>
#include <unistd.h>

namespace pelloro {

namespace {

// Types whose default application runs what is inside rather than showing it, beyond those GIO itself
// calls executable (programs and, as text, every script).
constexpr std::array<std::string_view, 14> runnable = {
    "application/x-desktop",    "application/x-executable",
    "application/x-sharedlib",  "application/x-shellscript",
    "application/x-deb",        "application/vnd.debian.binary-package",
    "application/x-rpm",        "application/x-redhat-package-manager",
    "application/vnd.flatpak",  "application/vnd.flatpak.ref",
    "application/vnd.appimage", "application/x-ms-dos-executable",
    "application/x-msi",        "application/x-java-archive",
};

std::filesystem::path downloadsFolder() {
    // GLib gives null when no such folder is configured; the string stays GLib's and is copied
    // into the path.
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

} // namespace

GioDownloadedFiles::GioDownloadedFiles(std::optional<std::filesystem::path> folder)
    : folder_(folder ? std::move(*folder) : downloadsFolder()),
      cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())) {}

GioDownloadedFiles::~GioDownloadedFiles() {
    // Requests still under way then end as cancelled, which their callbacks neither log nor answer
    // with another launch.
    g_cancellable_cancel(cancellable_.get());
}

std::size_t GioDownloadedFiles::nameLimit() const {
    // WebKit writes a download under its name and this suffix until it is done.
    constexpr std::string_view partial = ".wkdownload";
    // Stands when no folder up the path gives a limit: 255 less the 11 bytes of the suffix leaves
    // 244.
    std::size_t limit = 255;
    // The folder may not exist yet; its parent is then on the same file system as likely as not.
    for (auto at = folder_; !at.empty(); at = at.parent_path()) {
        // A folder that does not exist gives -1, which sends the walk on to its parent.
        if (const auto taken = ::pathconf(at.c_str(), _PC_NAME_MAX); taken > 0) {
            limit = static_cast<std::size_t>(taken);
            break;
        }
        // The root is its own parent, so without this check the loop would never end.
        if (at == at.parent_path())
            break;
    }
    // Keeps the unsigned subtraction from wrapping round: a limit of 11 or less gives 1.
    return limit > partial.size() ? limit - partial.size() : 1;
}

std::string GioDownloadedFiles::contentType(const std::filesystem::path& file) {
    const auto gfile = Ref<GFile>::adopt(g_file_new_for_path(file.c_str()));
    const auto info = Ref<GFileInfo>::adopt(g_file_query_info(
        gfile.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    // The type's text belongs to `info`, so it is returned as a copy.
    return type ? type : "application/octet-stream";
}

bool GioDownloadedFiles::runs(const std::filesystem::path& file) {
    const auto type = contentType(file);
    if (g_content_type_can_be_executable(type.c_str()))
        return true;
    // Subtypes match as well, so a type derived from a listed one counts as runnable.
    for (auto kind : runnable)
        if (g_content_type_is_a(type.c_str(), std::string(kind).c_str()))
            return true;
    return false;
}

void GioDownloadedFiles::open(const std::filesystem::path& file) {
    // A relative path has no URI, and nothing is opened for it.
    if (const GFreePtr<> uri{g_filename_to_uri(file.c_str(), nullptr, nullptr)})
        launch(uri.get(), file.filename().string(), cancellable_.get());
}

void GioDownloadedFiles::reveal(const std::filesystem::path& file) {
    const GFreePtr<> uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    const GFreePtr<> folderUri(g_filename_to_uri(file.parent_path().c_str(), nullptr, nullptr));
    if (!uri || !folderUri)
        return;
    Error error;
    const auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        launch(folderUri.get(), file.parent_path().string(), cancellable_.get());
        return;
    }
    // The file manager shows the file selected; without one on the bus the folder opens instead.
    const char* items[] = {uri.get(), nullptr};
    const auto ready = onReady([folder = std::string(folderUri.get()), name = file.parent_path().string(),
                                cancellable = cancellable_](GObject* source, GAsyncResult* result) {
        Error failure;
        const auto reply = Ref<GVariant>::adopt(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failure.out()));
        // A cancelled call means this object is going away, so the folder is not opened; other
        // failures, a timeout included, fall back to it.
        if (!reply && !failure.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
            launch(folder, name, cancellable.get());
    });
    // `^as` copies the null-ended array, so `items` need not outlive this call. The answer has
    // 5000 milliseconds to come before the call fails.
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(), ready.callback,
                           ready.data);
}

void GioDownloadedFiles::launch(const std::string& uri, const std::string& name, GCancellable* cancellable) {
    // The callback runs after `launch` has returned, so it holds its own copy of `name`.
    const auto ready = onReady([name](GObject*, GAsyncResult* result) {
        Error error;
        if (!g_app_info_launch_default_for_uri_finish(result, error.out()) &&
            !error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
            Log::web.notice("not opened: " + name + ": " + error.message());
    });
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, cancellable, ready.callback, ready.data);
}

} // namespace pelloro
