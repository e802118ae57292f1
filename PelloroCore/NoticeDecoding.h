// Reading the service's JSON into records, with one set of rules for notices and for every answer.
//
// The live connection, the catch-up and the HTTP client's typed calls all read what the service sends
// through these pieces, so a date, an integer or an address means the same thing wherever it appears:
// a date is an internet date-time with fractional seconds, else without them (`InternetDate::parse`),
// and anything else fails with "bad date " and the text as received. Every failure is a `DecodeError`
// that says where in the answer it happened; nothing here crashes on hostile input.
//
//     struct Draft {
//         std::string id, html;
//         static Draft decode(const nlohmann::json& value, const CodingPath& path) {
//             JsonObjectReader object(value, path);
//             return {object.string("id"), object.string("html")};
//         }
//     };
//     auto draft = NoticeDecoding::decode<Draft>(bytes); // throws DecodeError
//
// Keys are matched exactly as written. A required key that is missing or null fails; an optional one
// that is missing or null is none; a value of the wrong JSON type fails either way.
#pragma once

#include "PelloroCore/InternetDate.h"

#include <boost/url/url.hpp>
#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pelloro {

// Where a value sits in the decoded document: member names, and array positions written in decimal.
using CodingPath = std::vector<std::string>;

// Why a document could not be read as the record asked for. `what()` is the description alone, so the
// texts the rest of the app relies on ("bad date ...", "unknown kind ...") come through unchanged.
class DecodeError : public std::runtime_error {
public:
    enum class Kind {
        dataCorrupted, // the value is there with the right type but says something unreadable
        keyNotFound,   // a required member is missing
        valueNotFound, // a required member is null
        typeMismatch,  // a value of another JSON type
    };

    DecodeError(Kind kind, CodingPath codingPath, const std::string& description);

    Kind kind() const { return kind_; }
    const CodingPath& codingPath() const { return codingPath_; }
    std::string description() const { return what(); }
    // The path joined with "." (for logs), empty at the top level.
    std::string pathText() const;

private:
    Kind kind_;
    CodingPath codingPath_;
};

namespace NoticeDecoding {

// Parses the bytes of a JSON document; malformed JSON or UTF-8 is a data-corrupted error at the top.
nlohmann::json parse(std::string_view bytes);

// The date rule for one value: a string in the service's internet date-time form (see above).
Date date(const nlohmann::json& value, const CodingPath& path);

// A JSON string; any other type is a type mismatch, null a missing value.
std::string string(const nlohmann::json& value, const CodingPath& path);

// A JSON number that is a whole number within the signed 64-bit range; 3.0 counts, 3.5 and 2^63 fail,
// and so does a number written with a fraction or exponent beyond 2^53, where a double is inexact.
std::int64_t integer(const nlohmann::json& value, const CodingPath& path);

bool boolean(const nlohmann::json& value, const CodingPath& path);

// An absolute address (with a scheme), the form every address the service sends has.
std::optional<boost::urls::url> readAddress(std::string_view text);

// Decodes a whole document as `T`, which provides `static T decode(const nlohmann::json&, const
// CodingPath&)`.
template <class T> T decode(std::string_view bytes) {
    return T::decode(parse(bytes), CodingPath{});
}
// A parsed document would convert to text silently; call `T::decode` on it instead.
template <class T, class Json>
requires std::same_as<std::remove_cvref_t<Json>, nlohmann::json> T decode(Json&&)
= delete;

} // namespace NoticeDecoding

// One JSON object being read as a record: typed members by key, with the path kept for errors.
// Holds a reference: the document must outlive the reader.
class JsonObjectReader {
public:
    // Throws a type mismatch when `value` is not an object (null: a missing value).
    explicit JsonObjectReader(const nlohmann::json& value, CodingPath path = {});
    // A temporary document would be gone before the first read.
    explicit JsonObjectReader(nlohmann::json&& value, CodingPath path = {}) = delete;

    const CodingPath& path() const { return path_; }
    CodingPath pathTo(std::string_view key) const;

    // True when the member is present and not null.
    bool has(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    Date date(std::string_view key) const;
    std::optional<Date> optionalDate(std::string_view key) const;

    // A required address: a string that is not an absolute address is data corrupted.
    boost::urls::url address(std::string_view key) const;
    // An address that forgives: missing, null, another type or an unreadable text are all none.
    std::optional<boost::urls::url> lenientAddress(std::string_view key) const;

    JsonObjectReader object(std::string_view key) const;
    std::optional<JsonObjectReader> optionalObject(std::string_view key) const;

    // The member as an array; its elements are read by the caller, at `pathTo(key)` plus the index.
    const nlohmann::json& array(std::string_view key) const;

private:
    // The member's value; throws when it is missing or null.
    const nlohmann::json& required(std::string_view key) const;
    // The member's value, or none when it is missing or null.
    const nlohmann::json* present(std::string_view key) const;

    const nlohmann::json& object_;
    CodingPath path_;
};

} // namespace pelloro
