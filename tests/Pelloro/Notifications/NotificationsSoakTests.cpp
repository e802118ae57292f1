// The live side under a hostile service, for real: the stand-in service sends mail notices at random
// while it drops the socket, stalls its keep-alives, refuses tickets and subscriptions, delays its
// answers and sends frames that are not JSON. The app's minute-long waits run twenty times sooner.
// Afterwards every notice the service sent has been posted or counted in a catch-up summary, exactly
// once, and the app's heap has not grown since its bounded memories filled.
//
// The normal run soaks for a few seconds; PELLORO_SOAK_SECONDS asks for longer (the `soak` label runs
// three minutes). PELLORO_SOAK_SEED picks the same deeds again; the seed is printed.
#include "NotificationsDesktopFixture.h"
#include "Pelloro/Model/SettingsKeys.h"

#include <charconv>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <regex>

// The sanitizers' own allocator, which malloc's statistics do not see (GCC ships no header for it). Weak:
// the test code is built without the sanitizers, which only the code under test may bring in.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace pelloro {
namespace {

std::size_t heapInUse() {
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

double fromEnvironment(const char* name, double fallback) {
    const char* text = std::getenv(name);
    double value = 0;
    if (!text || std::from_chars(text, text + std::strlen(text), value).ec != std::errc() || value <= 0)
        return fallback;
    return value;
}

class NotificationsSoak : public NotificationsDesktopFixture {
protected:
    static constexpr double speed = 20;
    NotificationsSoak() : NotificationsDesktopFixture(speed) {}

    // Sends mail notice `n`, in a conversation of its own so that no catch-up folds it into another.
    // `at`: when it says it arrived, if not now.
    void sendMail(int n, std::optional<std::string> at = std::nullopt) {
        const auto id = std::to_string(n);
        nlohmann::json notice{{"kind", "mail"},
                              {"id", "soak-" + id},
                              {"threadId", "soak-thread-" + id},
                              {"subject", "soak " + id}};
        if (at)
            notice["at"] = *at;
        control("POST", "/_control/live/notice", notice);
        ++sent;
    }
    // Counts what the notification server was given since the last time.
    void account() {
        static const std::regex summary(R"(^(\d+) new messages while you were away$)");
        static const std::regex mail(R"(^soak (\d+)(\n|$))");
        for (const auto& notified : daemon->take()) {
            std::smatch match;
            if (std::regex_search(notified.body, match, mail)) {
                const auto n = std::stoi(match[1]);
                if (n < 1 || n > sent)
                    ADD_FAILURE() << "a notice never sent was posted: " << n;
                else if (++timesPosted[static_cast<std::size_t>(n)] == 1)
                    ++posted;
                else
                    ++postedAgain;
            } else if (std::regex_match(notified.summary, match, summary)) {
                summed += std::stoi(match[1]);
            }
        }
    }
    bool allAccounted() {
        account();
        return posted + summed >= sent;
    }
    // One random deed of a hostile service. Trouble for the next connection comes with a drop of the
    // current one, and only while the app listens, so that it never piles up into a back-off of minutes.
    void fault(std::mt19937& random) {
        const auto live = "/api/me/mac-device/" +
                          settings.get<std::string>(SettingsKeys::deviceId.name).value_or("") + "/live";
        const auto which = std::uniform_int_distribution(0, 6)(random);
        switch (model.delivery.get() == AppModel::Delivery::on ? which : which % 3) {
        case 0:
            break;
        case 1:
            control("POST", "/_control/live/fault", {{"stall", true}});
            stalled = true;
            return;
        case 2:
            control("POST", "/_control/live/fault", {{"malformed", true}});
            return;
        case 3:
            control(
                "POST", "/_control/next",
                {{"path", live}, {"status", 500}, {"times", std::uniform_int_distribution(1, 3)(random)}});
            break;
        case 4:
            control("POST", "/_control/live/fault", {{"refuse", true}});
            break;
        case 5:
            control("POST", "/_control/next", {{"path", live}, {"delayMs", 300}});
            break;
        case 6:
            control("POST", "/_control/next", {{"path", live}, {"malformed", true}});
            break;
        }
        control("POST", "/_control/live/fault", {{"drop", true}});
    }
    // Lets the app run until it listens again with nothing left to account for.
    bool settled() {
        if (stalled)
            control("POST", "/_control/live/fault", {{"stall", false}});
        stalled = false;
        return runUntil([&] { return model.delivery.get() == AppModel::Delivery::on && allAccounted(); },
                        std::chrono::seconds(60));
    }

    int sent = 0;
    int summed = 0;
    // How often each notice was posted, by its number; made whole before the heap is measured, so that
    // keeping count never looks like the app's growth.
    std::vector<std::uint8_t> timesPosted = std::vector<std::uint8_t>(200000);
    int posted = 0;
    int postedAgain = 0;
    bool stalled = false;
};

TEST_F(NotificationsSoak, EveryNoticeIsShownOnceThroughDropsStallsRefusalsAndBrokenFrames) {
    const double seconds = fromEnvironment("PELLORO_SOAK_SECONDS", 4);
    const auto seed = static_cast<unsigned>(fromEnvironment("PELLORO_SOAK_SEED", std::random_device()()));
    std::cout << "soak: " << seconds << " s, seed " << seed << std::endl;
    std::mt19937 random(seed);

    // Keep-alives every 0.3 s: the app waits 10 s more than that on its own fast clock before it calls
    // the socket stalled, so a stall shows within half a second.
    control("POST", "/_control/live/keepalive", {{"seconds", 0.3}});
    signIn();
    ASSERT_TRUE(runUntil([&] { return model.delivery.get() == AppModel::Delivery::on; }));
    ASSERT_TRUE(runUntil([&] { return !daemon->notified().empty(); })) << "the welcome notice";
    daemon->take();

    // First fill what the app keeps bounded (shown and posted notices), so that anything that still
    // grows afterwards is a leak. These say they are old, so no catch-up of the soak fetches them again
    // once they have rolled off the app's memory of what it showed.
    int next = 1;
    while (next <= static_cast<int>(ShownNotices::capacity) + 20)
        sendMail(next++, "2026-01-01T00:00:00Z");
    ASSERT_TRUE(settled()) << "sent " << sent << ", posted " << posted << ", summed " << summed;
    // The report queue is bounded too; what the soak reports is of this size.
    for (std::size_t i = 0; i < ReportQueue::capacity; ++i)
        reporter.warn("live connection ended",
                      ReportError{"WebSocket", 0, "closed by the server (1011)", std::nullopt},
                      {{"failures", 1}, {"detail", "closed by the server (1011)"}});
    malloc_trim(0);
    const auto heapBefore = heapInUse();

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int faults = 0;
    while (std::chrono::steady_clock::now() < until && next + 10 < static_cast<int>(timesPosted.size())) {
        const bool on = model.delivery.get() == AppModel::Delivery::on;
        if (std::uniform_int_distribution(0, 9)(random) == 0) {
            fault(random);
            ++faults;
        } else if (on) {
            sendMail(next++);
            // At the app's pace: until it is shown, or the connection fails and a catch-up will bring it.
            runUntil([&] { return allAccounted() || model.delivery.get() != AppModel::Delivery::on; },
                     std::chrono::seconds(10));
        } else {
            // While the app is away: a few notices for its catch-up, sometimes more than it shows one by
            // one, then on with the next deed once it listens again.
            for (int n = std::uniform_int_distribution(0, 8)(random); n > 0; --n)
                sendMail(next++);
            runUntil([&] { return model.delivery.get() == AppModel::Delivery::on; },
                     std::chrono::seconds(10));
        }
        account();
    }
    ASSERT_TRUE(settled()) << "sent " << sent << ", posted " << posted << ", summed " << summed;

    EXPECT_EQ(postedAgain, 0) << "notices posted more than once";
    EXPECT_EQ(posted + summed, sent) << "posted " << posted << " and summed " << summed;
    EXPECT_LE(notifier->posted().entries().size(), PostedNotifications::capacity);
    // The server may have taken the last Notify before the app has its answer, which rolls the
    // oldest notification and its picture off.
    const auto pictures = [&] {
        return std::distance(std::filesystem::directory_iterator(runtime / "pelloro"), {});
    };
    EXPECT_TRUE(runUntil([&] { return pictures() <= std::ptrdiff_t(PostedNotifications::capacity); },
                         std::chrono::seconds(5)))
        << pictures() << " pictures kept";
    std::cout << "soak: " << sent << " notices (" << posted << " posted, " << summed << " summed), " << faults
              << " faults" << std::endl;

    malloc_trim(0);
    const auto heapAfter = heapInUse();
    std::cout << "soak: heap " << heapBefore << " -> " << heapAfter << " bytes" << std::endl;
    EXPECT_LT(heapAfter, heapBefore + 512 * 1024) << "the app's memory grew";
}

} // namespace
} // namespace pelloro
