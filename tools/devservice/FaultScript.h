// Scripted answers for the stand-in service: a test tells it what the next requests to a path get
// (a status and body, a delay, a dropped connection, a body that is not JSON) instead of the normal
// answer. Plain values, no server code, so the rules read on their own.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelloro::devservice {

struct Fault {
    std::string path;
    // Empty: any method.
    std::string method;
    std::optional<int> status;
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::int64_t delayMs = 0;
    // Close the connection without answering (after the delay).
    bool drop = false;
    // Send the head and this many bytes of `body` (announcing its full length), then close.
    std::optional<std::int64_t> dropAfterBytes;
    // Answer with a body that is not JSON, so that decoders meet a broken answer.
    bool malformed = false;
    int times = 1;

    // True when the fault replaces the normal answer; a fault with only a delay delays it.
    bool answersItself() const { return drop || dropAfterBytes || malformed || status || body; }
};

// The body a `malformed` fault sends: cut off in the middle of a value.
inline constexpr std::string_view malformedBody = R"({"malformed": [1, 2, )";

// Reads a fault from the control API's JSON; the error text explains what is wrong.
std::pair<std::optional<Fault>, std::string> faultFromJson(const nlohmann::json& json);

class FaultScript {
public:
    void add(Fault fault);
    // The fault for this request, counted as used; none when nothing is scripted for it.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    void clear() { faults_.clear(); }
    std::size_t pending() const;

private:
    std::map<std::string, std::vector<Fault>> faults_;
};

} // namespace pelloro::devservice
