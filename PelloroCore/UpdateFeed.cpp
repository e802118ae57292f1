/*
 * Turns the feed's text into an UpdateFeed in one pass and stops at the first fault. `decode`
 * parses the text, then reads the members in a fixed order through `readString`, `readInteger` and
 * `readFile`, which all fetch their value through `member`. Each reader is told where its object
 * sits, so an error can name the full place of the value.
 */
#include "PelloroCore/UpdateFeed.h"

#include "PelloroCore/JsonInteger.h"
#include "PelloroCore/JsonText.h"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

namespace pelloro {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw UpdateFeed::DecodeError(where.empty() ? what : where + ": " + what);
}

// The member `key` of `object`, which sits at `where`; answers the member's own place in `path`.
const json& member(const json& object, std::string_view key, const std::string& where, std::string& path) {
    // Set before the lookup, so the faults below and the type faults the callers raise name the
    // same place: "zip" and "size" give "zip.size", while an empty `where` gives just "zip".
    path = where.empty() ? std::string(key) : where + "." + std::string(key);
    auto found = object.find(key);
    if (found == object.end())
        fail(path, "missing");
    if (found->is_null())
        fail(path, "null");
    return *found;
}

std::string readString(const json& object, std::string_view key, const std::string& where) {
    std::string path;
    const json& value = member(object, key, where, path);
    if (!value.is_string())
        fail(path, "not a string");
    return value.get<std::string>();
}

std::int64_t readInteger(const json& object, std::string_view key, const std::string& where) {
    std::string path;
    auto integer = JsonInteger::read(member(object, key, where, path));
    if (!integer.value)
        fail(path, std::string(integer.fault));
    return *integer.value;
}

UpdateFeed::File readFile(const json& feed, std::string_view key) {
    std::string where;
    const json& value = member(feed, key, "", where);
    if (!value.is_object())
        fail(where, "not an object");
    UpdateFeed::File file;
    auto address = readString(value, "url", where);
    // Relative references parse too, as any address does; AppUpdate::problem refuses them later.
    auto url = boost::urls::parse_uri_reference(address);
    // An empty string parses as a valid relative reference, so it has to be refused separately.
    if (!url || address.empty())
        fail(where + ".url", "not an address");
    // The parse result only views `address`, which ends with this function; the assignment gives
    // the file its own copy.
    file.url = *url;
    file.size = readInteger(value, "size", where);
    file.sha256 = readString(value, "sha256", where);
    return file;
}

} // namespace

UpdateFeed UpdateFeed::decode(std::string_view data) {
    json feed;
    try {
        feed = JsonText::parse(data);
    } catch (const JsonText::Error& error) {
        // Rethrown as DecodeError, so a caller handles bad text and bad members alike.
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
