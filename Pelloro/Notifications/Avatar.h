// The sender picture of a mail notification, as a PNG file the notification server can read: the
// sender's logo on a white tile when the notice names one that can be fetched, else a disc with the
// sender's initials.
//
//   avatar.file(mail, weakly(weak_.get(), [mail](Notifier& self, std::optional<fs::path> picture) {
//       self.show(mail, picture);
//   }));
//   avatar.remove(picture);   // when the notification closes
//   avatar.sweep(held);       // at start and on closes: the pictures no notification holds
//
// The files live in a private folder (`$XDG_RUNTIME_DIR/pelloro`, mode 0700, refused when it is a
// link or someone else's), are named by a hash of the mail id so no id can reach another path, and are
// written by replacing, never through a link. The logo is fetched without cookies, only over https
// (http for a loopback host), within 5 s and 2 MiB. Drawing and writing run in the background.
//
// Threading: main thread; `done` runs there on a later turn.
#pragma once

#include "Pelloro/Services/Reporter.h"
#include "PelloroCore/MacNotice.h"
#include "Platform/HttpClient.h"
#include "Platform/MainQueue.h"
#include "Platform/PictureDrawing.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>

namespace pelloro {

class Avatar {
public:
    struct Services {
        MainQueue& queue;
        HttpClient& http;
        const PictureDrawing& drawing;
        Reporter& reporter;
        // None: no private folder could be had, and notifications go without pictures.
        std::optional<std::filesystem::path> folder;
    };

    static constexpr Seconds logoTimeout{5};
    static constexpr std::uint64_t logoLimit = 2 * 1024 * 1024;

    explicit Avatar(Services services) : services_(std::move(services)) {}
    Avatar(const Avatar&) = delete;
    Avatar& operator=(const Avatar&) = delete;

    // Draws and writes the picture for `mail`; none when it could not be written.
    void file(const MacNotice::Mail& mail, std::function<void(std::optional<std::filesystem::path>)> done);
    // Deletes a picture this avatar wrote; anything outside its folder is left alone.
    void remove(const std::filesystem::path& picture) const;
    // Deletes every picture in its folder but those `held` and those being drawn; with nothing being
    // drawn, also the temporaries a write stopped half way left. Answers how many went.
    std::size_t sweep(const std::set<std::filesystem::path>& held) const;

    // "pelloro-" and the first 32 hexadecimal digits of the id's SHA-256, ".png".
    static std::string fileName(std::string_view mailId);
    // Whether a logo may be fetched from `url`: https, or http to a loopback host.
    static bool fetchable(const boost::urls::url& url);
    // `runtimeDir`/pelloro, made with mode 0700 when missing; none when it cannot be had safely.
    static std::optional<std::filesystem::path> privateFolder(const std::filesystem::path& runtimeDir);

private:
    struct Fetch {
        HttpTask task;
        TimerHandle deadline;
    };
    void notFetched(const HttpFailure& failure);
    void draw(std::string mailId, std::string initials, std::optional<std::string> logo,
              std::function<void(std::optional<std::filesystem::path>)> done);

    Services services_;
    std::list<Fetch> fetches_;
    // The pictures being drawn and written, kept from a sweep until they are handed over.
    std::multiset<std::filesystem::path> drawing_;

    WeakPtrFactory<Avatar> weak_{this}; // last
};

} // namespace pelloro
