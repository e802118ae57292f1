// A notice from the service about mail: a new message, a conversation read elsewhere, or a test.
//
// Notices arrive one at a time as data messages on the live connection and, after a time away, as
// the list of missed notices. Both are decoded here from one flat JSON object whose "kind" selects
// the case; the notifications, the catch-up plan and the page news work on the decoded value.
//
//     auto notice = NoticeDecoding::decode<MacNotice>(eventText); // throws DecodeError
//     if (!notice.isFor(deviceId))
//         return;                                   // a test meant for another device
//     if (const auto* mail = notice.mail())
//         show(mail->senderName(), mail->subject);
//
// Plain values, no shared state: safe to use from any thread.
#pragma once

#include "PelloroCore/InternetDate.h"
#include "PelloroCore/NoticeDecoding.h"

#include <boost/url/url.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace pelloro {

struct MacNotice {
    struct Sender {
        std::string name;
        std::string address;

        bool operator==(const Sender&) const = default;
    };

    // A new message in a conversation.
    struct Mail {
        std::string id; // the shown-notice memory keys on it
        Date at;        // when the message arrived
        std::string businessId;
        std::string threadId;
        std::string title; // last fallback of the sender's name
        std::string subject;
        std::string preview;
        std::optional<Sender> from;
        std::optional<boost::urls::url> icon; // a picture for the sender
        std::optional<std::string> business;  // the business's display name
        boost::urls::url url;                 // the conversation in the web inbox
        bool unsubscribe = false;             // offer Unsubscribe instead of Mark as Read
        std::optional<std::int64_t> badge;    // the unread count, when sent

        bool operator==(const Mail&) const = default;

        // The first word of the sender's name, for the notification's category; none without one.
        std::optional<std::string> firstName() const;
        // Who sent it, as the summary and the stored details show it: the name, else the address,
        // else (no sender at all) the title.
        std::string senderName() const;
        // Up to two upper-case letters for the drawn sender picture; "?" when there are none.
        std::string initials() const;
    };

    // The conversation was read elsewhere.
    struct Read {
        std::string threadId;
        std::optional<std::int64_t> badge;

        bool operator==(const Read&) const = default;
    };

    // A test notice; `device` names the device that asked for it.
    struct Test {
        std::string title;
        std::string body;
        std::optional<boost::urls::url> url;
        std::optional<std::string> device;

        bool operator==(const Test&) const = default;
    };

    // Always one of the three cases: there is no empty notice, so no default constructor either.
    std::variant<Mail, Read, Test> value;

    bool operator==(const MacNotice&) const = default;

    const Mail* mail() const { return std::get_if<Mail>(&value); }
    const Read* read() const { return std::get_if<Read>(&value); }
    const Test* test() const { return std::get_if<Test>(&value); }

    // False only for a test notice that names a device other than `device` (or any device when this
    // device has no id yet); such a notice was asked for by another device.
    bool isFor(const std::optional<std::string>& device) const;

    // Reads one notice. Keys the kind does not use are ignored; the first failing key ends decoding
    // with its error, and an unknown kind fails with "unknown kind " and the kind as received.
    // Text is read with `NoticeDecoding::decode<MacNotice>(bytes)`.
    static MacNotice decode(const nlohmann::json& value, const CodingPath& path = {});
};

} // namespace pelloro
