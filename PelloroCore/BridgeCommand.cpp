/*
 * Narrows a message body by length, JSON shape and member type, in that order, to the command it
 * carries.
 */
#include "PelloroCore/BridgeCommand.h"

#include "PelloroCore/JsonText.h"

namespace pelloro::BridgeCommand {

std::optional<std::string> of(std::string_view body) {
    if (body.size() > mostBytes)
        return std::nullopt;
    const auto json = JsonText::tryParse(body, {.maxDepth = mostDepth});
    if (!json || !json->is_object())
        return std::string();
    const auto found = json->find("do");
    // The end test comes first, since a missing member has no value to inspect.
    return found != json->end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace pelloro::BridgeCommand
