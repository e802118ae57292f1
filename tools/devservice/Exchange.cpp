/*
 * Reads what handlers ask of a request and builds their JSON answers. The readers go through the
 * raw fields on each call and store nothing, so they can be called in any order. Missing or
 * malformed input comes back as none or is skipped, and the handler decides what to answer.
 */
#include "Exchange.h"

#include "PelloroCore/Ascii.h"

#include <boost/url/parse_query.hpp>

namespace pelloro::devservice {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Of several headers with the same name the first wins.
std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (Ascii::equalIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

// A query that does not parse counts as having no parameters, and the first of repeated names
// wins. "?chunked" without "=" gives an empty text, not none, so a bare name can serve as a
// switch.
std::optional<std::string> Request::queryValue(std::string_view name) const {
    auto parsed = boost::urls::parse_query(query);
    if (!parsed)
        return std::nullopt;
    for (auto param : *parsed)
        if (param.key.decode() == name)
            return param.has_value ? param.value.decode() : std::string();
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> Request::cookies() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : headers) {
        if (!Ascii::equalIgnoringCase(key, "Cookie"))
            continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const auto pair = trim(rest.substr(0, end));
            rest = end == rest.npos ? std::string_view{} : rest.substr(end + 1);
            const auto eq = pair.find('=');
            // Splitting at the first "=" keeps later ones in the value: "a=1; b=x=y; c" gives a
            // with 1 and b with x=y. A piece without "=" or without a name is skipped.
            if (eq == pair.npos || eq == 0)
                continue;
            out.emplace_back(std::string(trim(pair.substr(0, eq))), std::string(trim(pair.substr(eq + 1))));
        }
    }
    return out;
}

std::optional<nlohmann::json> Request::jsonObject() const {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    // Lists and plain values are none too, so callers can look up keys at once.
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

nlohmann::json Request::toJson() const {
    auto fields = nlohmann::json::array();
    // Pairs in a list keep the order and the repeated names, which an object would lose.
    for (const auto& [name, value] : headers)
        fields.push_back({name, value});
    return {{"method", method}, {"path", path}, {"query", query}, {"headers", fields}, {"body", body}};
}

Answer Answer::json(const nlohmann::json& value, int status) {
    Answer answer;
    answer.status = status;
    answer.body = dumpJson(value);
    return answer;
}

Answer Answer::error(int status, std::string code, std::string message) {
    return json({{"error", std::move(code)}, {"message", std::move(message)}}, status);
}

std::string dumpJson(const nlohmann::json& value) {
    // Bytes that are not UTF-8 come out as U+FFFD, and -1 keeps the text on one line.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace pelloro::devservice
