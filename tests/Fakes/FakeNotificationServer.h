// A notification server for controller tests: it records every notification posted and closed, gives
// ids from 1 up, and lets the test answer for the user (`invoke`, `reply`, `dismiss`). Answers come
// through the fake main queue's `post` when a poster is given, else at once.
//
// Like real servers it offers one of their capability sets (GNOME Shell's unless the test picks
// another), numbers its notifications from 1 again when it restarts under a new owner, and sends what
// the user does only to the connection that posted the notification: after `reconnect()`, as after a
// restart of the app, the earlier notifications answer nobody.
//
//   FakeNotificationServer server;
//   ... notifier.show(notice) ...
//   EXPECT_EQ(server.posted.back().notification.summary, "Ann");
//   server.invoke(server.posted.back().id, "done");
#pragma once

#include "Platform/NotificationServer.h"
#include "Platform/PictureDrawing.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pelloro {

class FakeNotificationServer final : public NotificationServer {
public:
    using Poster = std::function<void(std::function<void()>)>;

    struct Posted {
        std::uint32_t id;
        DesktopNotification notification;
        int connection = 0;
        std::string owner{};
    };

    // What real servers answer to GetCapabilities.
    static std::vector<std::string> gnomeShell() {
        return {"actions", "body", "body-markup", "icon-static", "persistence", "sound"};
    }
    static std::vector<std::string> kdePlasma() {
        return {"body",        "body-hyperlinks",   "body-markup",           "body-images",
                "icon-static", "actions",           "persistence",           "inline-reply",
                "x-kde-urls",  "x-kde-origin-name", "x-kde-display-appname", "inhibitions"};
    }
    static std::vector<std::string> dunst() {
        return {"actions",
                "body",
                "body-hyperlinks",
                "icon-static",
                "synchronous",
                "private-synchronous",
                "x-canonical-private-synchronous",
                "x-dunst-stack-tag",
                "body-markup"};
    }
    static std::vector<std::string> bodyOnly() { return {"body"}; }

    explicit FakeNotificationServer(Poster post = {}) : post_(std::move(post)) {}

    void information(std::function<void(std::optional<Information>)> done) override {
        ++informationAsked;
        later([done, running = running] {
            done(running ? std::optional<Information>(Information{"fake", "pelloro", "1"}) : std::nullopt);
        });
    }
    void capabilities(std::function<void(std::vector<std::string>)> done) override {
        later([done, can = running ? capabilityList : std::vector<std::string>{}] { done(can); });
    }
    void notify(DesktopNotification notification,
                std::function<void(NotificationServer::Posted)> done) override {
        if (!running || refuse) {
            later([done] { done(std::string("no notification server")); });
            return;
        }
        const std::uint32_t id =
            notification.replaces && shows(notification.replaces) ? notification.replaces : nextId++;
        std::erase_if(showing, [&](std::uint32_t shown) { return shown == id; });
        showing.push_back(id);
        posted.push_back({id, std::move(notification), connection, owner()});
        later([done, id] { done(id); });
    }
    void close(std::uint32_t id) override {
        closed.push_back(id);
        std::erase_if(showing, [&](std::uint32_t shown) { return shown == id; });
    }
    std::string owner() const override { return running ? "fake-" + std::to_string(generation) : ""; }
    void flush() override { ++flushed; }

    bool shows(std::uint32_t id) const { return std::ranges::find(showing, id) != showing.end(); }
    // The user clicks, answers or dismisses: heard only by the connection that posted `id`.
    void invoke(std::uint32_t id, const std::string& action, const std::string& token = {}) {
        if (!postedHere(id))
            return;
        if (!token.empty())
            onActivationToken(id, token);
        onAction(id, action);
    }
    void reply(std::uint32_t id, const std::string& text) {
        if (postedHere(id))
            onReplied(id, text);
    }
    void dismiss(std::uint32_t id) {
        const bool here = postedHere(id);
        std::erase_if(showing, [&](std::uint32_t shown) { return shown == id; });
        if (here)
            onClosed(id);
    }
    // The app runs again: a new connection, which hears nothing of the notifications posted before.
    void reconnect() { ++connection; }
    // The server restarts, as after a crash or in a new login: a new owner numbering from 1, with
    // nothing on screen.
    void restart() {
        ++generation;
        nextId = 1;
        showing.clear();
        running = true;
        onOwnerChanged();
    }
    void stop() {
        running = false;
        showing.clear();
        onOwnerChanged();
    }

    bool running = true;
    bool refuse = false;
    // Like some older servers, sends what the user does to every connection, about any notification
    // on screen, another program's included.
    bool broadcasts = false;
    std::vector<std::string> capabilityList = gnomeShell();
    std::vector<Posted> posted;
    std::vector<std::uint32_t> closed;
    std::vector<std::uint32_t> showing;
    std::uint32_t nextId = 1;
    int informationAsked = 0;
    int connection = 1;
    int generation = 1;
    int flushed = 0;

private:
    // The latest post under `id` decides: a replacement takes the notification over.
    bool postedHere(std::uint32_t id) const {
        if (!running || !shows(id))
            return false;
        if (broadcasts)
            return true;
        const auto latest = std::ranges::find_if(posted.rbegin(), posted.rend(), [&](const Posted& post) {
            return post.id == id && post.owner == owner();
        });
        return latest != posted.rend() && latest->connection == connection;
    }

    void later(std::function<void()> work) {
        if (post_)
            post_(std::move(work));
        else
            work();
    }

    Poster post_;
};

// Draws nothing: a picture is the text that says what would have been drawn.
class FakePictureDrawing final : public PictureDrawing {
public:
    std::string logoTile(std::string_view image) const override {
        return image.starts_with("PNG") ? "tile:" + std::string(image) : std::string();
    }
    std::string initialsDisc(std::string_view initials) const override {
        return "disc:" + std::string(initials);
    }
};

} // namespace pelloro
