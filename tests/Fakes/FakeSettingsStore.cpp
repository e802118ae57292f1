/*
 * Keeps the settings as one JSON object behind a mutex, hands out copies and counts the calls that
 * wrote.
 */
#include "Fakes/FakeSettingsStore.h"

namespace pelloro {

// Anything but an object, such as an array or null, becomes an empty object, so the keyed access
// below has an object to work on.
FakeSettingsStore::FakeSettingsStore(nlohmann::json initial)
    : values_(initial.is_object() ? std::move(initial) : nlohmann::json::object()) {}

std::optional<nlohmann::json> FakeSettingsStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

void FakeSettingsStore::setValue(std::string_view key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
    // Counts even when the new value equals the old one.
    ++writes_;
}

void FakeSettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(std::string(key)) > 0)
        ++writes_;
}

nlohmann::json FakeSettingsStore::all() const {
    std::lock_guard lock(mutex_);
    return values_;
}

int FakeSettingsStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

} // namespace pelloro
