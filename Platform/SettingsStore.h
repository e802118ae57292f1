// The user-defaults store: small values the application keeps between runs, each a JSON value under a
// text key. The app names its keys, with their types and defaults, in Pelloro/Model/SettingsKeys.h and
// reads and writes through those; the store itself knows no key.
//
//   if (!settings.get<bool>(key).value_or(false)) ...
//   settings.set(key, 1.1);
//   settings.set(key, shortcut);                 // any type with nlohmann to_json / from_json
//   settings.remove(key);
//
// A value that is missing, or stored with another type than the one asked for, reads as nothing: one
// bad value never makes the others unreadable and never stops the application. Numbers read as an
// integer type only when they are whole and fit it; any number reads as a double.
//
// Threading: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace pelloro {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value under `key`, whatever its type.
    virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
    // Stores `value` under `key`, replacing what was there; kept even when it cannot be saved, and
    // saved again with the next change.
    virtual void setValue(std::string_view key, nlohmann::json value) = 0;
    virtual void remove(std::string_view key) = 0;

    // The value under `key` as a `T`, or nothing when it is missing or not a `T`.
    template <class T> std::optional<T> get(std::string_view key) const {
        const auto stored = value(key);
        if (!stored)
            return std::nullopt;
        return as<T>(*stored);
    }

    template <class T> void set(std::string_view key, const T& value) {
        setValue(key, nlohmann::json(value));
    }

    // `json` as a `T` by the rules above.
    template <class T> static std::optional<T> as(const nlohmann::json& json) {
        if constexpr (std::is_same_v<T, nlohmann::json>) {
            return json;
        } else if constexpr (std::is_same_v<T, bool>) {
            return json.is_boolean() ? std::optional<T>(json.get<bool>()) : std::nullopt;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return json.is_string() ? std::optional<T>(json.get<std::string>()) : std::nullopt;
        } else if constexpr (std::is_integral_v<T>) {
            if (json.is_number_unsigned()) {
                const auto n = json.get<std::uint64_t>();
                if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    return std::nullopt;
                return static_cast<T>(n);
            }
            if (json.is_number_integer()) {
                const auto n = json.get<std::int64_t>();
                if (n < 0 && !std::is_signed_v<T>)
                    return std::nullopt;
                if constexpr (std::is_signed_v<T>)
                    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                        n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                        return std::nullopt;
                if constexpr (!std::is_signed_v<T>)
                    if (static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max())
                        return std::nullopt;
                return static_cast<T>(n);
            }
            return std::nullopt;
        } else if constexpr (std::is_floating_point_v<T>) {
            return json.is_number() ? std::optional<T>(json.get<T>()) : std::nullopt;
        } else {
            try {
                return json.get<T>();
            } catch (const std::exception&) { // a from_json may throw more than nlohmann's errors
                return std::nullopt;
            }
        }
    }
};

} // namespace pelloro
