/*
 * Turns parsed JSON into typed values and reports what does not fit as a DecodeError carrying a
 * kind, a path and a text. The free functions check one value each; JsonObjectReader finds a
 * member by key, settles whether missing or null is allowed, and hands the value to the matching
 * free function together with the member's own path. Nested readers extend that path, so an error
 * deep inside still names its place. Readers and the references they return point into the
 * caller's document, which has to stay alive and unchanged meanwhile.
 */
#include "PelloroCore/NoticeDecoding.h"

#include "PelloroCore/JsonText.h"

#include <boost/url/parse.hpp>
#include <cmath>
#include <limits>
#include <utility>

namespace pelloro {

DecodeError::DecodeError(Kind kind, CodingPath codingPath, const std::string& description)
    : std::runtime_error(description), kind_(kind), codingPath_(std::move(codingPath)) {}

// Keys {"from", "name"} give "from.name".
std::string DecodeError::pathText() const {
    std::string text;
    for (const auto& key : codingPath_) {
        if (!text.empty())
            text += '.';
        text += key;
    }
    return text;
}

namespace NoticeDecoding {
namespace {

// The three number types share one wording, and "object" and "array" need "an"; the default builds
// texts such as "a string" or "a boolean" from the library's own type name.
std::string typeName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return "a number";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::array:
        return "an array";
    default:
        return std::string("a ") + value.type_name();
    }
}

// Null gets its own kind, so a caller can tell an absent value from one of the wrong type. It does
// not return, which lets callers read the value right after their type check.
[[noreturn]] void mismatch(const nlohmann::json& value, const CodingPath& path, std::string_view expected) {
    if (value.is_null())
        throw DecodeError(DecodeError::Kind::valueNotFound, path,
                          "expected " + std::string(expected) + " but found null");
    throw DecodeError(DecodeError::Kind::typeMismatch, path,
                      "expected " + std::string(expected) + " but found " + typeName(value));
}

} // namespace

nlohmann::json parse(std::string_view bytes) {
    try {
        // The parser's own error type is translated here so that callers have only DecodeError to
        // catch for malformed text. The path is empty because no member has been reached yet.
        return JsonText::parse(bytes);
    } catch (const JsonText::Error& error) {
        throw DecodeError(DecodeError::Kind::dataCorrupted, {},
                          "not JSON (" + std::string(error.what()) + ")");
    }
}

Date date(const nlohmann::json& value, const CodingPath& path) {
    // Reading through string() first keeps the kinds apart: the number 5 is a type mismatch, while
    // the text "soon" is corrupted data.
    auto text = string(value, path);
    if (auto when = InternetDate::parse(text))
        return *when;
    throw DecodeError(DecodeError::Kind::dataCorrupted, path, "bad date " + text);
}

std::string string(const nlohmann::json& value, const CodingPath& path) {
    if (!value.is_string())
        mismatch(value, path, "a string");
    return value.get<std::string>();
}

std::int64_t integer(const nlohmann::json& value, const CodingPath& path) {
    // The library's is_number_integer() is also true for unsigned values, so those are excluded
    // here and get their own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto unsignedValue = value.get<std::uint64_t>();
        // 9223372036854775807 passes; 9223372036854775808 is one too many, and falls through to
        // the error at the end instead of wrapping to a negative number.
        if (unsignedValue <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::int64_t(unsignedValue);
    } else if (value.is_number_float()) {
        // "3.0" or "1e3" is a whole number; beyond 2^53 a double no longer tells which integer was
        // written (-9223372036854775809 reads as -2^63), so those are refused rather than guessed.
        double number = value.get<double>();
        // This is 2^53. The range test must come before the cast, since converting a double
        // outside the target's range is undefined behavior. 1e3 gives 1000, while 3.5 fails the
        // trunc test and 1e17 the range test.
        constexpr double exact = 9007199254740992.0;
        if (std::isfinite(number) && number == std::trunc(number) && number >= -exact && number <= exact)
            return std::int64_t(number);
    } else {
        mismatch(value, path, "an integer");
    }
    // Reached by numbers only: an unsigned value that is too large, or a float that is fractional
    // or out of range. Other types have already left through mismatch().
    throw DecodeError(DecodeError::Kind::dataCorrupted, path,
                      "number " + value.dump() + " does not fit in a 64-bit integer");
}

bool boolean(const nlohmann::json& value, const CodingPath& path) {
    if (!value.is_boolean())
        mismatch(value, path, "a boolean");
    return value.get<bool>();
}

std::optional<boost::urls::url> readAddress(std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed)
        return std::nullopt;
    return boost::urls::url(*parsed);
}

} // namespace NoticeDecoding

JsonObjectReader::JsonObjectReader(const nlohmann::json& value, CodingPath path)
    : object_(value), path_(std::move(path)) {
    // The path parameter has been moved from by now, so the error has to use path_.
    if (!value.is_object())
        NoticeDecoding::mismatch(value, path_, "an object");
}

CodingPath JsonObjectReader::pathTo(std::string_view key) const {
    CodingPath path = path_;
    path.emplace_back(key);
    return path;
}

// Folds missing and null into one null pointer for the optional readers. A value of another type
// still comes back, so their typed read throws on it rather than passing it off as absent.
const nlohmann::json* JsonObjectReader::present(std::string_view key) const {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null())
        return nullptr;
    return &*found;
}

// Missing and null fail with different kinds, both at the member's path rather than the object's.
// The returned reference points into the document, not to a copy.
const nlohmann::json& JsonObjectReader::required(std::string_view key) const {
    auto found = object_.find(key);
    if (found == object_.end())
        throw DecodeError(DecodeError::Kind::keyNotFound, pathTo(key),
                          "no value for key \"" + std::string(key) + "\"");
    if (found->is_null())
        throw DecodeError(DecodeError::Kind::valueNotFound, pathTo(key),
                          "null for key \"" + std::string(key) + "\"");
    return *found;
}

bool JsonObjectReader::has(std::string_view key) const {
    return present(key) != nullptr;
}

std::string JsonObjectReader::string(std::string_view key) const {
    return NoticeDecoding::string(required(key), pathTo(key));
}

std::optional<std::string> JsonObjectReader::optionalString(std::string_view key) const {
    auto value = present(key);
    if (!value)
        return std::nullopt;
    return NoticeDecoding::string(*value, pathTo(key));
}

std::int64_t JsonObjectReader::integer(std::string_view key) const {
    return NoticeDecoding::integer(required(key), pathTo(key));
}

std::optional<std::int64_t> JsonObjectReader::optionalInteger(std::string_view key) const {
    auto value = present(key);
    if (!value)
        return std::nullopt;
    return NoticeDecoding::integer(*value, pathTo(key));
}

bool JsonObjectReader::boolean(std::string_view key) const {
    return NoticeDecoding::boolean(required(key), pathTo(key));
}

std::optional<bool> JsonObjectReader::optionalBoolean(std::string_view key) const {
    auto value = present(key);
    if (!value)
        return std::nullopt;
    return NoticeDecoding::boolean(*value, pathTo(key));
}

Date JsonObjectReader::date(std::string_view key) const {
    return NoticeDecoding::date(required(key), pathTo(key));
}

std::optional<Date> JsonObjectReader::optionalDate(std::string_view key) const {
    auto value = present(key);
    if (!value)
        return std::nullopt;
    return NoticeDecoding::date(*value, pathTo(key));
}

// Fails in steps: required() for missing or null, string() for another type, and only then the
// address check, whose message quotes the text received.
boost::urls::url JsonObjectReader::address(std::string_view key) const {
    auto text = string(key);
    if (auto address = NoticeDecoding::readAddress(text))
        return *address;
    throw DecodeError(DecodeError::Kind::dataCorrupted, pathTo(key), "not an address " + text);
}

std::optional<boost::urls::url> JsonObjectReader::lenientAddress(std::string_view key) const {
    auto value = present(key);
    // The type test has to come before get_ref below, which throws the library's own exception on
    // a value that is not a string.
    if (!value || !value->is_string())
        return std::nullopt;
    return NoticeDecoding::readAddress(value->get_ref<const std::string&>());
}

// The new reader starts with the member's path, so a missing "name" inside "from" is reported at
// "from.name". It refers to the same document as this reader and can outlive this reader, but not
// the document.
JsonObjectReader JsonObjectReader::object(std::string_view key) const {
    return JsonObjectReader(required(key), pathTo(key));
}

std::optional<JsonObjectReader> JsonObjectReader::optionalObject(std::string_view key) const {
    auto value = present(key);
    if (!value)
        return std::nullopt;
    return JsonObjectReader(*value, pathTo(key));
}

const nlohmann::json& JsonObjectReader::array(std::string_view key) const {
    const auto& value = required(key);
    if (!value.is_array())
        NoticeDecoding::mismatch(value, pathTo(key), "an array");
    return value;
}

} // namespace pelloro
