// The self-update controller as the app delegate and the actions use it: scheduled and requested
// feed checks, the staged update, its install and what happens to it when the app quits.
//
//   updater.start();                        // last but one step of the launch
//   updater.check(AppUpdate::Reason::asked);
//
// Main thread only.
#pragma once

#include "PelloroCore/AppUpdate.h"

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

class SelfUpdater {
public:
    // Whether the user is busy in the page; none when the page cannot tell.
    using PageBusy = std::function<void(std::function<void(std::optional<bool>)> answer)>;

    virtual ~SelfUpdater() = default;

    // Schedules the checks when this copy updates itself.
    virtual void start() = 0;
    virtual void check(AppUpdate::Reason reason) = 0;
    // An update is downloaded, verified and waiting to be installed.
    virtual bool hasStaged() const = 0;
    // Puts the staged update in place; with `reopen`, relaunches into it and ends the app.
    virtual void install(const std::string& how, bool reopen) = 0;
    // The app is ending: installs a ready update without relaunching.
    virtual void quitting() = 0;
    // Where the user downloads by hand the version this copy can't install itself: the update archive
    // the feed names, on the configured download host. None while there is no such version.
    virtual std::optional<std::string> manualDownload() const = 0;
};

} // namespace pelloro
