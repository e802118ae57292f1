/*
 * Turns a ticket into the authorization record, which is used twice: encoded among the
 * sub-protocols when the socket opens, and as plain JSON in the subscribe message. In the other
 * direction, read() sorts each incoming frame into one Message alternative and answers Ignored for
 * malformed frames instead of throwing.
 */
#include "Pelloro/Notifications/LiveProtocol.h"

#include "Pelloro/Services/Config.h"
#include "Pelloro/Services/RandomUuid.h"

#include <algorithm>
#include <cmath>
#include <openssl/evp.h>

namespace pelloro::LiveProtocol {

nlohmann::json authorization(const LiveTicket& ticket) {
    return {{"host", ticket.host}, {"Authorization", ticket.token}};
}

std::string encodedAuthorization(const nlohmann::json& authorization) {
    const auto text = authorization.dump();
    // EVP_EncodeBlock writes four characters per three bytes begun, plus a closing NUL. For 10
    // bytes that is 16 + 1 = 17; it returns 16, so the resize drops the NUL, and removing the two
    // "=" leaves 14.
    std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    encoded.resize(static_cast<std::size_t>(std::max(length, 0)));
    std::erase(encoded, '=');
    std::ranges::replace(encoded, '+', '-');
    std::ranges::replace(encoded, '/', '_');
    return encoded;
}

std::vector<std::string> protocols(const nlohmann::json& authorization) {
    return {std::string(subProtocol), "header-" + encodedAuthorization(authorization)};
}

std::string connectionInit() {
    return nlohmann::json{{"type", "connection_init"}}.dump();
}

std::string subscribe(std::string_view id, std::string_view channel, const nlohmann::json& authorization) {
    return nlohmann::json{
        {"type", "subscribe"}, {"id", id}, {"channel", channel}, {"authorization", authorization}}
        .dump();
}

bool acceptsAddress(const boost::urls::url& url) {
    if (url.scheme() == "wss")
        return !url.encoded_host().empty();
    return url.scheme() == "ws" && Config::isLoopbackHost(url.encoded_host());
}

std::string newSubscriptionId() {
    return newUuid(Uuid::Letters::upper);
}

Message read(std::string_view frame) {
    // With exceptions off, broken JSON comes back as a discarded value.
    const auto json = nlohmann::json::parse(frame, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Ignored{};
    const auto type = json.find("type");
    if (type == json.end() || !type->is_string())
        return Ignored{};
    const auto& name = type->get_ref<const std::string&>();
    if (name == "connection_ack") {
        // Milliseconds become seconds: 300000 gives 300. A zero, negative or non-numeric period
        // still acknowledges, only without a period.
        const auto period = json.find("connectionTimeoutMs");
        // A period that is not positive would stall every socket the moment it subscribes.
        if (period != json.end() && period->is_number() && period->get<double>() > 0 &&
            std::isfinite(period->get<double>()))
            return Acknowledged{period->get<double>() / 1000.0};
        return Acknowledged{};
    }
    if (name == "subscribe_success")
        return Subscribed{};
    if (name == "ka")
        return KeepAlive{};
    if (name == "data") {
        const auto event = json.find("event");
        if (event != json.end() && event->is_string())
            return Data{event->get<std::string>()};
        return Data{};
    }
    if (name == "subscribe_error" || name == "connection_error" || name == "error") {
        const auto errors = json.find("errors");
        // Without "errors" the whole message is the detail. The replace handler keeps dump() from
        // throwing on invalid UTF-8.
        auto detail = (errors != json.end() ? *errors : json)
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (detail.size() > refusalDetailLimit) {
            // Cut before a character, never inside one.
            auto end = refusalDetailLimit;
            // If a three-byte character starts at byte 299, byte 300 is a continuation byte, so
            // the cut moves back to 299 and drops that character whole.
            while (end > 0 && (static_cast<unsigned char>(detail[end]) & 0xC0) == 0x80)
                --end;
            detail.resize(end);
        }
        return Refused{std::move(detail)};
    }
    return Ignored{};
}

} // namespace pelloro::LiveProtocol
