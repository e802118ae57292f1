// A notification server for controller tests: it records every notification posted and closed, gives
// ids from 1 up, and lets the test answer for the user (`invoke`, `reply`, `dismiss`). Answers come
// through the fake main queue's `post` when a poster is given, else at once.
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
    };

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
        posted.push_back({id, std::move(notification)});
        later([done, id] { done(id); });
    }
    void close(std::uint32_t id) override {
        closed.push_back(id);
        std::erase_if(showing, [&](std::uint32_t shown) { return shown == id; });
    }

    bool shows(std::uint32_t id) const { return std::ranges::find(showing, id) != showing.end(); }
    void invoke(std::uint32_t id, const std::string& action) { onAction(id, action); }
    void reply(std::uint32_t id, const std::string& text) { onReplied(id, text); }
    void dismiss(std::uint32_t id) {
        std::erase_if(showing, [&](std::uint32_t shown) { return shown == id; });
        onClosed(id);
    }

    bool running = true;
    bool refuse = false;
    std::vector<std::string> capabilityList{"actions", "body", "body-markup"};
    std::vector<Posted> posted;
    std::vector<std::uint32_t> closed;
    std::vector<std::uint32_t> showing;
    std::uint32_t nextId = 1;
    int informationAsked = 0;

private:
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
