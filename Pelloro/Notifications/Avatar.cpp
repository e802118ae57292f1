/*
 * Turns a mail notice into a picture file and later clears such files away. `file` either fetches
 * a logo first or goes straight to `draw`; a fetch ends with its answer or its deadline, and both
 * lead to `draw`, which renders and writes in the background and hands the path back on the main
 * thread. `fetches_` keeps a running fetch alive, and `drawing_` names the files being written so
 * that `sweep` spares them. Without a folder no picture is made and `done` gets none.
 */
#include "Pelloro/Notifications/Avatar.h"

#include "Pelloro/Services/Config.h"
#include "PelloroCore/Hex.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <algorithm>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelloro {

std::string Avatar::fileName(std::string_view mailId) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(mailId.data(), mailId.size(), digest, &length, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes and the first 16 are kept. The same mail id gives the same name
    // again, so a second picture for one mail replaces the first.
    return "pelloro-" + Hex::encode({digest, std::min(length, 16u)}) + ".png";
}

bool Avatar::fetchable(const boost::urls::url& url) {
    if (url.encoded_host().empty())
        return false;
    return url.scheme() == "https" || (url.scheme() == "http" && Config::isLoopbackHost(url.encoded_host()));
}

std::optional<std::filesystem::path> Avatar::privateFolder(const std::filesystem::path& runtimeDir) {
    if (runtimeDir.empty() || !runtimeDir.is_absolute())
        return std::nullopt;
    // The result of `mkdir` is not looked at, because the folder may well exist already; the
    // checks below decide whether it can be used.
    const auto folder = runtimeDir / "pelloro";
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // `lstat` does not follow links, so a link standing in the folder's place fails the directory
    // test.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::nullopt;
    // 0077 picks out the group and other bits: a folder found at 0755 leaves 0055, so it is
    // narrowed to 0700, or refused if that fails.
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return folder;
}

void Avatar::file(const MacNotice::Mail& mail,
                  std::function<void(std::optional<std::filesystem::path>)> done) {
    if (!services_.folder) {
        // Posted rather than called, so that `done` runs after `file` has returned on this path
        // too.
        services_.queue.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    if (!mail.icon || !fetchable(*mail.icon)) {
        draw(mail.id, mail.initials(), std::nullopt, std::move(done));
        return;
    }
    auto& fetch = fetches_.emplace_back();
    // A list iterator stays valid while other fetches come and go, so `at` still names this one
    // when the closure runs.
    const auto at = std::prev(fetches_.end());
    // Whichever comes first, the answer or the deadline, calls the other off and draws.
    auto finish = [at, id = mail.id, initials = mail.initials(),
                   done = std::move(done)](Avatar& self, std::optional<std::string> logo) {
        at->task.cancel();
        at->deadline.cancel();
        // The fetch holds this closure, so it goes on the next turn.
        self.services_.queue.post(
            weakly(self.weak_.get(), [at](Avatar& later) { later.fetches_.erase(at); }));
        self.draw(id, initials, std::move(logo), done);
    };
    HttpRequest request{.url = std::string(mail.icon->buffer())};
    request.timeout = logoTimeout;
    request.maxBodyBytes = logoLimit;
    fetch.task = services_.http.send(
        std::move(request), weakly(weak_.get(), [finish](Avatar& self, HttpResult result) {
            // An answer with another status leaves the logo empty without a warning, and the
            // initials are drawn.
            std::optional<std::string> logo;
            if (auto* failure = std::get_if<HttpFailure>(&result))
                self.notFetched(*failure);
            else if (auto& answer = std::get<HttpResponse>(result); answer.status == 200)
                logo = std::move(answer.body);
            finish(self, std::move(logo));
        }));
    // On the clock that counts through sleep, whatever the HTTP client's own clock does.
    fetch.deadline = services_.queue.after(
        logoTimeout, weakly(weak_.get(), [finish](Avatar& self) {
            self.notFetched({HttpFailure::Kind::timedOut, "no answer within the logo's time limit"});
            finish(self, std::nullopt);
        }));
}

void Avatar::notFetched(const HttpFailure& failure) {
    services_.reporter.warn(
        "sender logo not fetched",
        ReportError{"HttpFailure." + std::string(rawValue(failure.kind)), 0, failure.message, std::nullopt});
}

void Avatar::draw(std::string mailId, std::string initials, std::optional<std::string> logo,
                  std::function<void(std::optional<std::filesystem::path>)> done) {
    struct Outcome {
        std::optional<std::filesystem::path> file;
        std::optional<AtomicFile::Failure> failure;
    };
    const PictureDrawing& drawing = services_.drawing;
    // Relies on the folder being there, which `file` has checked before either way of getting
    // here.
    auto file = *services_.folder / fileName(mailId);
    // One mail may be drawn twice at the same time. The multiset then holds its path twice, and
    // erasing by iterator takes out one entry, so the other drawing stays protected.
    const auto drawn = drawing_.insert(file);
    services_.queue.background<Outcome>(
        [&drawing, file, initials = std::move(initials), logo = std::move(logo)]() -> Outcome {
            std::string png;
            if (logo)
                png = drawing.logoTile(*logo);
            // Reached with no logo, and also when the logo's bytes gave no tile.
            if (png.empty())
                png = drawing.initialsDisc(initials);
            if (auto failure = AtomicFile::replace(file, png, 0600))
                return {std::nullopt, std::move(failure)};
            return {file, std::nullopt};
        },
        weakly(weak_.get(), [done = std::move(done), drawn](Avatar& self, Outcome outcome) {
            self.drawing_.erase(drawn);
            if (outcome.failure)
                self.services_.reporter.warn("notification picture not saved",
                                             ReportError{"AtomicFile", outcome.failure->code,
                                                         outcome.failure->message(), std::nullopt});
            done(std::move(outcome.file));
        }));
}

void Avatar::remove(const std::filesystem::path& picture) const {
    // Paths may come from the stored list of an earlier run, so one under another runtime
    // directory is left alone.
    if (!services_.folder || picture.parent_path() != *services_.folder ||
        !picture.filename().string().starts_with("pelloro-"))
        return;
    ::unlink(picture.c_str());
}

std::size_t Avatar::sweep(const std::set<std::filesystem::path>& held) const {
    if (!services_.folder)
        return 0;
    std::size_t removed = 0;
    std::error_code error;
    // Opening the folder and stepping through it both report into `error`, so an unreadable folder
    // ends the loop instead of throwing.
    for (std::filesystem::directory_iterator entry(*services_.folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        const bool picture = name.starts_with("pelloro-") && name.ends_with(".png") &&
                             !held.contains(entry->path()) && !drawing_.contains(entry->path());
        // `AtomicFile::replace` writes hidden temporaries beside the picture.
        const bool leftover = name.starts_with(".pelloro-") && drawing_.empty();
        // Counted only when the file really went.
        if ((picture || leftover) && ::unlink(entry->path().c_str()) == 0)
            ++removed;
    }
    if (error)
        Log::app.error("the sender pictures could not be listed: " + error.message());
    return removed;
}

} // namespace pelloro
