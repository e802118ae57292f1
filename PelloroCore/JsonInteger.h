// Reading a JSON number as a 64-bit signed integer, for outside input (stored files, the update feed)
// where a count must neither wrap nor be cut short silently.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace pelloro {

// The integer, or why there is none: "not an integer" (not a number at all), "not a 64-bit integer"
// (2.5, 1e30) or "integer out of range" (2^63 and above). A whole float such as 2.0 counts.
struct JsonInteger {
    std::optional<std::int64_t> value;
    std::string_view fault;

    static JsonInteger read(const nlohmann::json& json) {
        if (json.is_number_unsigned()) {
            auto number = json.get<std::uint64_t>();
            if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return {std::nullopt, "integer out of range"};
            return {std::int64_t(number), {}};
        }
        if (json.is_number_integer())
            return {json.get<std::int64_t>(), {}};
        if (json.is_number_float()) {
            double number = json.get<double>();
            // 2^63 is exact as a double, so the range test itself cannot round.
            if (number == std::trunc(number) && number >= -9223372036854775808.0 &&
                number < 9223372036854775808.0)
                return {std::int64_t(number), {}};
            return {std::nullopt, "not a 64-bit integer"};
        }
        return {std::nullopt, "not an integer"};
    }
};

} // namespace pelloro
