// The desktop notifications of new mail: the notices the device registration hands on, the
// permission, the test notification, and what a click on a notification opens.
//
//   notifier.onOpen = [weak](std::string address, std::optional<PageNews> news, UserTime time,
//                            auto answer) { ... };
//
// Main thread only; every answer arrives on the main thread.
#pragma once

#include "PelloroCore/MacNotice.h"
#include "PelloroCore/PageNews.h"
#include "Platform/UserTime.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class Notifier {
public:
    using Answer = std::function<void(PageNews::Opened)>;

    virtual ~Notifier() = default;

    // One live notice: a new mail is posted (once, however often it comes), a read notice closes its
    // conversation's notifications, a test notice posts the fixed test notification.
    virtual void show(const MacNotice& notice) = 0;
    // The notices of a catch-up, in the order received: new mail as one notification per conversation,
    // or one summary when there are too many conversations.
    virtual void showMissed(const std::vector<MacNotice>& notices) = 0;

    // Asks the user for permission to notify, then refreshes the model's permission; `done` runs after.
    virtual void requestPermission(std::function<void()> done) = 0;
    // Sets the model's `notificationPermission` from the system; `done` runs after.
    virtual void refreshPermission(std::function<void()> done) = 0;
    // Asks the service to send a test notification to this computer.
    virtual void sendTest(std::optional<std::string> deviceId) = 0;
    // The app is quitting: what it leaves on screen would not answer the next run.
    virtual void quitting() = 0;

    // The user clicked a notification of `address`, with the news that opens its conversation in the
    // page when there is one; `time` is the click's, with the window system's timestamp when the
    // notification server handed one over, so the window that opens may take the focus. Answers
    // `notHere` until the launch sets it.
    std::function<void(std::string address, std::optional<PageNews> news, UserTime time, Answer answer)>
        onOpen = [](std::string, std::optional<PageNews>, UserTime, Answer answer) {
            answer(PageNews::Opened::notHere);
        };
};

} // namespace pelloro
