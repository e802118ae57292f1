// The one place that decides whether outside text is a JSON document, before the JSON library reads
// it: every decoder of the app's stored files, the service's answers, the update feed and the page's
// script results parses through here.
//
//   const auto json = JsonText::parse(bytes);        // throws JsonText::Error
//   if (auto json = JsonText::tryParse(bytes)) ...   // none instead
//   JsonText::tryParse(bytes, {.maxDepth = 64});     // and no deeper than that
//
// The library takes a NUL byte for the end of its input, so "{...}" followed by a NUL and anything at
// all would read as the object alone. A raw NUL is never part of JSON text (a string writes it as
// \u0000), so text holding one is refused here. Errors name a position, never the text itself, so that
// outside input does not travel into logs and reports through them.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace pelloro::JsonText {

struct Limits {
    // How many arrays and objects may nest; none: as deep as the text goes.
    std::optional<std::size_t> maxDepth{};
};

// Why text is not a JSON document: "a NUL byte at byte 12", "nested deeper than 64 at byte 65",
// "syntax error at byte 3", "a number out of range".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::json parse(std::string_view text, Limits limits = {});
std::optional<nlohmann::json> tryParse(std::string_view text, Limits limits = {});

} // namespace pelloro::JsonText
