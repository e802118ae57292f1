/*
 * Finishes both permission requests by running `done` before returning, or nothing when `done` is
 * empty; sending a test notification and checking the session leave only a debug line.
 */
#include "Pelloro/Notifications/NullNotifier.h"

#include "Platform/Log.h"

namespace pelloro {

void NullNotifier::requestPermission(std::function<void()> done) {
    Log::app.debug("notification permission asked: no notifications yet");
    if (done)
        done();
}

void NullNotifier::refreshPermission(std::function<void()> done) {
    if (done)
        done();
}

void NullNotifier::sendTest(std::optional<std::string>) {
    Log::app.debug("test notification asked: no notifications yet");
}

void NullMacDevice::sessionMayHaveChanged() {
    Log::app.debug("session check asked: no device registration yet");
}

} // namespace pelloro
