#include "PelloroCore/UpdateFeed.h"

#include <boost/url/parse.hpp>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace pelloro {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw UpdateFeed::DecodeError(where.empty() ? what : where + ": " + what);
}

const json& member(const json& object, std::string_view key, const std::string& where) {
    auto path = where.empty() ? std::string(key) : where + "." + std::string(key);
    auto found = object.find(key);
    if (found == object.end())
        fail(path, "missing");
    if (found->is_null())
        fail(path, "null");
    return *found;
}

std::string readString(const json& object, std::string_view key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_string())
        fail(where.empty() ? std::string(key) : where + "." + std::string(key), "not a string");
    return value.get<std::string>();
}

// A whole number that fits 64 signed bits; 2.0 counts, 2.5 and 1e30 do not.
std::int64_t readInteger(const json& object, std::string_view key, const std::string& where) {
    const json& value = member(object, key, where);
    auto path = where.empty() ? std::string(key) : where + "." + std::string(key);
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            fail(path, "integer out of range");
        return std::int64_t(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (number == std::trunc(number) && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return std::int64_t(number);
        fail(path, "not a 64-bit integer");
    }
    fail(path, "not an integer");
}

UpdateFeed::File readFile(const json& feed, std::string_view key) {
    const json& value = member(feed, key, "");
    std::string where(key);
    if (!value.is_object())
        fail(where, "not an object");
    UpdateFeed::File file;
    auto address = readString(value, "url", where);
    // Relative references parse too, as any address does; AppUpdate::problem refuses them later.
    auto url = boost::urls::parse_uri_reference(address);
    if (!url || address.empty())
        fail(where + ".url", "not an address");
    file.url = *url;
    file.size = readInteger(value, "size", where);
    file.sha256 = readString(value, "sha256", where);
    return file;
}

} // namespace

UpdateFeed UpdateFeed::decode(std::string_view data) {
    json feed;
    try {
        feed = json::parse(data);
    } catch (const json::exception& error) {
        throw DecodeError(std::string("not JSON: ") + error.what());
    }
    if (!feed.is_object())
        fail("", "not an object");
    UpdateFeed decoded;
    decoded.version = readString(feed, "version", "");
    decoded.build = readInteger(feed, "build", "");
    decoded.minimumSystemVersion = readString(feed, "minimumSystemVersion", "");
    decoded.zip = readFile(feed, "zip");
    decoded.dmg = readFile(feed, "dmg");
    return decoded;
}

} // namespace pelloro
