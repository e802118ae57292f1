#include "Pelloro/Shell/LaunchChoice.h"

#include <algorithm>

namespace pelloro {

bool LaunchChoice::hasFlag(const std::vector<std::string>& arguments, std::string_view flag) {
    return std::ranges::any_of(arguments, [flag](const std::string& argument) { return argument == flag; });
}

bool LaunchChoice::launchedAtLogin(bool loginFlagPresent, double uptimeSeconds) {
    // A NaN uptime compares false and so counts as no login.
    return loginFlagPresent || uptimeSeconds < loginUptimeLimit;
}

LaunchChoice::Show LaunchChoice::afterMoveDeclined(bool firstRunDone) {
    return firstRunDone ? Show::nothing : Show::firstRun;
}

LaunchChoice::SecondStart LaunchChoice::secondStart(const std::vector<std::string>& arguments) {
    if (hasFlag(arguments, showFlag))
        return SecondStart::show;
    if (hasFlag(arguments, settingsFlag))
        return SecondStart::settings;
    if (hasFlag(arguments, toggleFlag))
        return SecondStart::toggle;
    return SecondStart::reopen;
}

std::vector<std::string> LaunchChoice::handedOver(const std::vector<std::string>& arguments) {
    std::vector<std::string> flags;
    for (const auto& argument : arguments)
        if (argument == showFlag || argument == settingsFlag || argument == toggleFlag)
            flags.push_back(argument);
    return flags;
}

LaunchChoice LaunchChoice::decide(const Facts& facts) {
    if (hasFlag(facts.arguments, showFlag))
        return {Show::panel, false};
    if (hasFlag(facts.arguments, settingsFlag))
        return {Show::settings, true};
    if (hasFlag(facts.arguments, toggleFlag))
        return {Show::panel, false};
    // The login test reads the clock and the arguments again; it is not asked when the launcher
    // already said "--background".
    if (hasFlag(facts.arguments, backgroundFlag))
        return {Show::nothing, true};
    if (facts.launchedAtLogin && facts.launchedAtLogin())
        return {Show::nothing, false};
    if (!facts.updatesItself || facts.inApplications) {
        if (!facts.firstRunDone)
            return {Show::firstRun, false};
        // With the icon hidden, Settings is the only way back into the app.
        return {facts.showInMenuBar ? Show::nothing : Show::settings, false};
    }
    return {Show::moveToApplications, false};
}

} // namespace pelloro
