// The stand-in service's view of one HTTP exchange, free of the server library: handlers take a
// `Request` and give an `Answer`, and only the router speaks libsoup.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelloro::devservice {

struct Request {
    std::string method;
    // Decoded path, without the query.
    std::string path;
    // The raw query after "?", empty when there is none.
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Filled by the router from the route's {name} segments.
    std::map<std::string, std::string> params;

    std::optional<std::string> header(std::string_view name) const;
    // The value of a query parameter, percent-decoded; none when absent.
    std::optional<std::string> queryValue(std::string_view name) const;
    // The cookies the request carries, name to value.
    std::vector<std::pair<std::string, std::string>> cookies() const;
    // The body as a JSON object, or none when it is not one.
    std::optional<nlohmann::json> jsonObject() const;
    // The request as the control API lists it.
    nlohmann::json toJson() const;
};

struct Answer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Serve this file's bytes instead of `body`.
    std::optional<std::string> filePath;
    // Send the body in chunks without announcing its length, as a streaming server would.
    bool chunked = false;

    static Answer json(const nlohmann::json& value, int status = 200);
    // The service's error form: {"error": code, "message": text}.
    static Answer error(int status, std::string code, std::string message);
};

// JSON text that never throws on invalid UTF-8 in recorded bodies.
std::string dumpJson(const nlohmann::json& value);

} // namespace pelloro::devservice
