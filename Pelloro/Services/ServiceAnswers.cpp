/*
 * Reads the service's JSON answers into plain records, passing along the path of the value being
 * read. Nothing here catches a decoding error except the loop over notices, which counts a bad
 * element and goes on.
 */
#include "Pelloro/Services/ServiceAnswers.h"

namespace pelloro {

Empty Empty::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path); // only checks that it is an object
    return {};
}

LiveTicket LiveTicket::decode(const nlohmann::json& value, const CodingPath& path) {
    return read(JsonObjectReader(value, path));
}

LiveTicket LiveTicket::read(const JsonObjectReader& object) {
    // The values fill the fields in the order the struct declares them. Three in a row are
    // strings, so a swapped pair would still compile.
    return {object.address("url"), object.string("host"), object.string("channel"), object.string("token"),
            object.date("expiresAt")};
}

TicketAnswer TicketAnswer::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path);
    return {LiveTicket::read(object.object("live"))};
}

MissedAnswer MissedAnswer::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path);
    const auto& list = object.array("notices");
    MissedAnswer answer;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The path gains the element's index, such as "2" after "notices", so that an error can
        // name the element.
        auto at = object.pathTo("notices");
        at.push_back(std::to_string(i));
        try {
            answer.notices.push_back(MacNotice::decode(list[i], at));
        } catch (const DecodeError&) {
            // Three elements with a bad second one give two notices and a skipped count of 1.
            ++answer.skipped;
        }
    }
    return answer;
}

DeviceAnswer DeviceAnswer::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path);
    return {object.object("device").string("id")};
}

ActionAnswer ActionAnswer::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path);
    return {object.integer("unread")};
}

DraftAnswer DraftAnswer::decode(const nlohmann::json& value, const CodingPath& path) {
    JsonObjectReader object(value, path);
    const auto draft = object.object("draft");
    return {draft.string("id"), draft.string("html")};
}

} // namespace pelloro
