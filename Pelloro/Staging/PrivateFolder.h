// The private folders in which the self-update and the move to Applications stage a copy of the app
// before it replaces one in place, and the names they and the other files of those two jobs get.
//
//   auto folder = Staging::PrivateFolder::create(applications, ".Pelloro.app" +
//                                                std::string(Staging::movingMark));
//   ... // copy or unpack into folder.path(), check it, swap it into place
//   // the folder goes with everything still in it when `folder` does
//
// Threading: blocks on file work; call it off the main thread. No shared state.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace pelloro::Staging {

// How the private folders and files of an update or a move are named, so that what a crash leaves can
// be told apart from anything else (see Pelloro/Update/Leftovers.h). A staging folder is
// ".Pelloro.app" + a mark + six random characters; a swap's third name is ".Pelloro.app" + `swapMark`.
inline constexpr std::string_view updatingMark = ".update-";
inline constexpr std::string_view movingMark = ".moving-";
inline constexpr std::string_view swapMark = ".swap";
// A download is "pelloro-update-XXXXXX/Pelloro-update-XXXXXX.zip" in the temporary folder.
inline constexpr std::string_view downloadFolderPrefix = "pelloro-update-";
inline constexpr std::string_view downloadFilePrefix = "Pelloro-update-";

// A folder that only this user may enter (0700), made with an unpredictable name under `parent` and
// removed with everything in it when its owner goes. Move-only. The update stages its copies in
// one, and the move to Applications its new copy.
class PrivateFolder {
public:
    // Throws std::system_error when it can't be made.
    static PrivateFolder create(const std::filesystem::path& parent, std::string_view prefix);

    PrivateFolder() = default;
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    const std::filesystem::path& path() const { return path_; }
    // Removes it now; nothing when it is already gone. Answers what stopped the removal, if anything
    // (the folder is not owned any more either way).
    std::error_code remove();
    // Leaves the folder and everything in it on disk, owned by nobody; answers its path.
    std::filesystem::path release() { return std::exchange(path_, {}); }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

} // namespace pelloro::Staging
