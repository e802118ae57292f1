// What the live connection and its catch-up exchange with the service's live event endpoint (an
// AppSync Events web socket): the authorization record, the sub-protocol header, the two messages the
// app sends, and the reading of every message the service sends.
//
//   auto auth = LiveProtocol::authorization(ticket);
//   request.protocols = LiveProtocol::protocols(auth);
//   socket->send(LiveProtocol::connectionInit());
//   std::visit(handler, LiveProtocol::read(frame));
//
// Pure functions: any thread.
#pragma once

#include "Pelloro/Services/ServiceAnswers.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelloro::LiveProtocol {

inline constexpr std::string_view subProtocol = "aws-appsync-event-ws";
// How much of a refusal's text goes into the report.
inline constexpr std::size_t refusalDetailLimit = 300;

// {"host": ticket.host, "Authorization": ticket.token}.
nlohmann::json authorization(const LiveTicket& ticket);

// The record as compact JSON in Base64url without padding.
std::string encodedAuthorization(const nlohmann::json& authorization);

// The "Sec-WebSocket-Protocol" values: the sub-protocol, then "header-" and the encoded record.
std::vector<std::string> protocols(const nlohmann::json& authorization);

// {"type":"connection_init"}.
std::string connectionInit();

// {"type":"subscribe","id":...,"channel":...,"authorization":{...}}.
std::string subscribe(std::string_view id, std::string_view channel, const nlohmann::json& authorization);

// Whether the ticket's address may be opened: wss:, or ws: to a loopback host (the stand-in service).
// Anything else would send the token in the clear or to where no socket belongs.
bool acceptsAddress(const boost::urls::url& url);

// A new subscription id: a random UUID in upper case.
std::string newSubscriptionId();

// What one incoming frame says.
struct Acknowledged {
    // The keep-alive period in seconds, when the message gave a positive one.
    std::optional<double> keepAlive;
};
struct Subscribed {};
struct KeepAlive {};
struct Data {
    // The notice's JSON text; none when "event" is missing or not text.
    std::optional<std::string> event;
};
struct Refused {
    std::string detail;
};
struct Ignored {};

using Message = std::variant<Acknowledged, Subscribed, KeepAlive, Data, Refused, Ignored>;

// Text that is not a JSON object with a text "type", and unknown types (compared exactly), are ignored.
Message read(std::string_view frame);

} // namespace pelloro::LiveProtocol
