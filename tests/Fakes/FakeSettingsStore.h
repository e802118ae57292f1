// An in-memory user-defaults store for tests, with the same typed reading rules as the real one.
//
//   FakeSettingsStore settings({{"firstRunDone", true}, {"pageZoom", "not a number"}});
//   EXPECT_EQ(settings.get<double>("pageZoom"), std::nullopt);
//   EXPECT_EQ(settings.writes(), 0);
//
// Threading: any thread, like the real store.
#pragma once

#include "Platform/SettingsStore.h"

#include <mutex>

namespace pelloro {

class FakeSettingsStore final : public SettingsStore {
public:
    explicit FakeSettingsStore(nlohmann::json initial = nlohmann::json::object());

    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;

    // Everything stored, as one JSON object.
    nlohmann::json all() const;
    // How many calls changed something (set or remove), to tell whether code wrote at all.
    int writes() const;

private:
    mutable std::mutex mutex_;
    nlohmann::json values_;
    int writes_ = 0;
};

} // namespace pelloro
