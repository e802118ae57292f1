// The ids of the last notices shown, so a notice that comes again is not shown twice.
//
// A notice can reach the notifications more than once: live and then in the missed list, twice on
// the live connection, or again after a relaunch. The notifications keep one memory for the life of
// the process and store it after every change in the settings under "shownNotices" as
// {"ids": [...]}, oldest first.
//
//     auto shown = ShownNotices::restore(settings.data("shownNotices"));
//     if (shown.firstTime(mail.id)) { settings.set("shownNotices", shown.encoded()); post(mail); }
#pragma once

#include "PelloroCore/NoticeDecoding.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

struct ShownNotices {
    static constexpr size_t capacity = 300;

    std::vector<std::string> ids; // oldest first, at most `capacity`

    bool operator==(const ShownNotices&) const = default;

    // True, and the id is remembered from now on, when it was not remembered; false otherwise. Past
    // the capacity the oldest ids roll off the front.
    bool firstTime(const std::string& id);

    nlohmann::json toJson() const;
    // The stored form: {"ids": [...]}.
    std::string encoded() const;

    // Reads the stored form; a missing "ids", or one that is not a list of strings, throws DecodeError.
    // A list longer than the capacity keeps its newest ids. Text: `NoticeDecoding::decode<ShownNotices>`.
    static ShownNotices decode(const nlohmann::json& value, const CodingPath& path = {});

    // The memory to start from: the stored one, or an empty one when nothing or nothing readable is
    // stored. A corrupt value only costs a notice shown twice, so it is not an error.
    static ShownNotices restore(const std::optional<std::string>& stored);
};

} // namespace pelloro
