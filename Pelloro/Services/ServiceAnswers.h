// The records the service's answers are read into, one per kind of answer the app uses, each read
// with the shared notice decoder so that dates and addresses mean the same everywhere:
//
//   api.call<DraftAnswer>("POST", API::Paths::drafts(businessId), body, [](API::Result<DraftAnswer> r) {
//       if (r) fill(r.value().id, r.value().html);
//   });
//
// Only the members named here are read; anything else the service sends is ignored, so the service
// may grow its answers freely. Plain values: safe on any thread.
#pragma once

#include "PelloroCore/InternetDate.h"
#include "PelloroCore/MacNotice.h"
#include "PelloroCore/NoticeDecoding.h"

#include <boost/url/url.hpp>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelloro {

// The answer of a call whose answer is not used: any JSON object.
struct Empty {
    static Empty decode(const nlohmann::json& value, const CodingPath& path);
    friend bool operator==(const Empty&, const Empty&) = default;
};

// What one live event session is opened with.
struct LiveTicket {
    boost::urls::url url; // the web socket's address
    std::string host;
    std::string channel;
    std::string token;
    Date expiresAt;

    static LiveTicket decode(const nlohmann::json& value, const CodingPath& path);
    static LiveTicket read(const JsonObjectReader& object);
    friend bool operator==(const LiveTicket&, const LiveTicket&) = default;
};

// GET /api/me/mac-device/{device}/live: {"live": {...}}; every member is required.
struct TicketAnswer {
    LiveTicket live;

    static TicketAnswer decode(const nlohmann::json& value, const CodingPath& path);
};

// GET /api/me/mac-device/{device}/missed: {"notices": [...]}. "notices" must be an array, but one
// element that is not a notice (an unknown kind, a missing member) is skipped: it must not cost the
// user the other notices.
struct MissedAnswer {
    std::vector<MacNotice> notices;
    std::size_t skipped = 0;

    static MissedAnswer decode(const nlohmann::json& value, const CodingPath& path);
};

// POST /api/me/mac-device: {"device": {"id": "..."}}.
struct DeviceAnswer {
    std::string id;

    static DeviceAnswer decode(const nlohmann::json& value, const CodingPath& path);
};

// POST /api/businesses/{business}/threads/{thread}/notification-action: {"unread": n}.
struct ActionAnswer {
    std::int64_t unread = 0;

    static ActionAnswer decode(const nlohmann::json& value, const CodingPath& path);
};

// POST /api/businesses/{business}/drafts: {"draft": {"id": "...", "html": "..."}}.
struct DraftAnswer {
    std::string id;
    std::string html;

    static DraftAnswer decode(const nlohmann::json& value, const CodingPath& path);
};

} // namespace pelloro
