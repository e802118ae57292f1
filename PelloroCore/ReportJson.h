// The JSON forms of the report records: the queue file and the batch body.
//
// Every record is an object keyed by its field names. Times are "YYYY-MM-DDThh:mm:ssZ" in UTC with
// whole seconds, and only that form reads back. A property value is a bare JSON value; reading one
// tries a boolean, then a number, then a string.
//
// The queue file is outside input (an older build, a crash mid-write, a hand edit), so reading checks
// every key and type and throws ReportJson::Error, never anything else. Writing never produces a
// file that cannot be read back:
// - a number with no JSON form (NaN, ±infinity) is written as the string "NaN", "Infinity" or
//   "-Infinity", so it reads back as text rather than making the whole queue unreadable;
// - bytes that are not UTF-8 (a foreign error message, say) are written as U+FFFD.
//
//   auto queue = ReportJson::decode<ReportQueue>(fileText);
//   std::string text = ReportJson::encode(queue);
#pragma once

#include "PelloroCore/ReportEvent.h"
#include "PelloroCore/ReportQueue.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelloro::ReportJson {

// What is wrong and where ("events[3].at: not a whole-second UTC date").
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::json toJson(const ReportValue& value);
nlohmann::json toJson(const ReportError& error);
nlohmann::json toJson(const ReportEvent& event);
nlohmann::json toJson(const ReportQueue& queue);
nlohmann::json toJson(const AppFacts& app);
nlohmann::json toJson(const ReportBody& body);

// Defined for the six records above; throws Error.
template <class Record> Record fromJson(const nlohmann::json& json);

template <> ReportValue fromJson<ReportValue>(const nlohmann::json& json);
template <> ReportError fromJson<ReportError>(const nlohmann::json& json);
template <> ReportEvent fromJson<ReportEvent>(const nlohmann::json& json);
template <> ReportQueue fromJson<ReportQueue>(const nlohmann::json& json);
template <> AppFacts fromJson<AppFacts>(const nlohmann::json& json);
template <> ReportBody fromJson<ReportBody>(const nlohmann::json& json);

// Compact text of a JSON value, with bytes that are not UTF-8 replaced.
std::string dump(const nlohmann::json& json);

// Parses text (throws Error when it is not JSON).
nlohmann::json parse(std::string_view text);

template <class Record> std::string encode(const Record& record) {
    return dump(toJson(record));
}

template <class Record> Record decode(std::string_view text) {
    return fromJson<Record>(parse(text));
}

} // namespace pelloro::ReportJson
