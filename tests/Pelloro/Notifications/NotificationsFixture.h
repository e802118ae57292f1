// What the notification tests share: virtual time, a settings store, the web view's cookies, the
// service client on a fake HTTP client, the reporter, fake web sockets and a fake notification server.
//
//   class LiveTest : public NotificationsFixture {};
//   ...
//   answer("/live", 200, ticketJson());        // the open request whose address ends so
#pragma once

#include "Fakes/FakeCookieStore.h"
#include "Fakes/FakeHttpClient.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeNotificationServer.h"
#include "Fakes/FakeScreenWindow.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWebSocket.h"
#include "Pelloro/Services/API.h"
#include "Pelloro/Services/Config.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Services/WebSession.h"
#include "PelloroCore/MacNotice.h"
#include "Support/ReportsSince.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pelloro {

// Members are built in the order they are declared and torn down in reverse, so each one that is
// constructed from others must stay below them: the session needs cookies and config, and the API
// needs the HTTP client, session, config and queue.
class NotificationsFixture : public ::testing::Test {
protected:
    static constexpr const char* base = "https://app.pelloro.example";

    // Runs what is posted, so requests waiting for cookies go out.
    void settle() { queue.runPending(); }

    // The index of the newest request not yet answered whose address contains `part`.
    std::optional<std::size_t> openRequest(const std::string& part) {
        // A request still waiting for cookies is not in the sent list yet, so the queue has to run
        // before the search.
        settle();
        const auto& sent = http.sent();
        // Testing before decrementing lets the unsigned index visit size - 1 down to 0, and skips
        // the body when nothing was sent.
        for (std::size_t i = sent.size(); i-- > 0;)
            if (!sent[i].cancelled && !sent[i].answered &&
                sent[i].request.url.find(part) != std::string::npos)
                return i;
        return std::nullopt;
    }
    // Returns false when no open request matches, so a test can assert that the request was there.
    // Settling afterwards runs whatever the answer posted.
    bool answer(const std::string& part, int status, const std::string& body = "{}") {
        const auto index = openRequest(part);
        if (!index)
            return false;
        http.answer(*index, status, body);
        settle();
        return true;
    }
    bool fail(const std::string& part, HttpFailure::Kind kind = HttpFailure::Kind::unreachable) {
        const auto index = openRequest(part);
        if (!index)
            return false;
        http.fail(*index, kind);
        settle();
        return true;
    }
    // Counts answered and cancelled requests as well. It does not run the queue, so call settle()
    // first if a request may still wait for cookies.
    std::size_t requestsTo(const std::string& part) const {
        std::size_t count = 0;
        for (const auto& sent : http.sent())
            count += sent.request.url.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    // Looks at the newest matching request whether or not it was answered. A request without a
    // body and no request at all both give JSON null, so use requestsTo() to tell them apart.
    nlohmann::json lastBody(const std::string& part) {
        settle();
        for (auto i = http.sent().size(); i-- > 0;)
            if (http.sent()[i].request.url.find(part) != std::string::npos)
                return nlohmann::json::parse(http.sent()[i].request.body.value_or("null"));
        return nullptr;
    }

    static nlohmann::json mailJson(const std::string& id, const std::string& thread = "t1",
                                   const std::string& at = "2026-03-01T08:00:00Z") {
        return {{"kind", "mail"},
                {"id", id},
                {"at", at},
                {"businessId", "b1"},
                {"threadId", thread},
                {"title", "Acme"},
                {"subject", "Lunch on Friday"},
                {"preview", "Shall we meet at noon?"},
                {"from", {{"name", "Ann Lee"}, {"address", "ann@acme.example"}}},
                {"url", std::string(base) + "/inbox/t/" + thread}};
    }
    // Goes through the decoder, so tests hold a notice as read from JSON and not one filled in by
    // hand.
    static MacNotice mail(const std::string& id, const std::string& thread = "t1",
                          const std::string& at = "2026-03-01T08:00:00Z") {
        return MacNotice::decode(mailJson(id, thread, at));
    }

    FakeMainQueue queue;
    FakeSettingsStore settings;
    // Cookie work is posted to the virtual queue and does not run until a test settles or advances
    // it.
    FakeCookieStore cookies{[this](std::function<void()> work) { queue.post(std::move(work)); }};
    const Config config{
        Config::Sources{settings, "/usr/local/bin/pelloro", {.base = std::string(base)}, "6.1.0"}};
    const WebSession session{cookies, config};
    FakeHttpClient http;
    API api{http, session, config, queue};
    Reporter reporter;
    ReportsSince reports{reporter};
    FakeWebSocketClient sockets;
};

} // namespace pelloro
