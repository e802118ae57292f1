// The self-update's state as the Settings and About screens show it, with the one action that fits.
//
// `UpdateRow` is a row of the Settings screen: "Version 1.4 (57)", a subtitle that explains the state
// and a trailing control (a button, the progress bar with its percentage, or a working mark).
// `UpdateLine` is the About screen's compact, centred form of the same, with link-style or small
// buttons. Both are pure functions of the model's `update` and `inApplications` and of `now`, the
// moment the time since the last check is counted to; the screen that hosts them draws them anew when
// the model changes and at the start of every minute while it is shown.
//
//   UpdateRow{.version = "1.4 (57)", .update = model.update.get(), .inApplications = true,
//             .actions = UpdateActions::of(model), .now = queue.wallNow()}
//
// Their buttons call the model's actions through `UpdateActions`, looked up when pressed. Main
// thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Platform/View/View.h"

#include <functional>
#include <string>

namespace pelloro {

struct UpdateActions {
    std::function<void()> check;    // checkForUpdates
    std::function<void()> restart;  // restartToUpdate
    std::function<void()> download; // downloadUpdate
    std::function<void()> move;     // moveToApplications

    // The four entries of `model`'s action table, looked up when each runs.
    static UpdateActions of(AppModel& model);
};

// A download's progress as a bar `width` long and 4 high: a `trackOff` track and a `primary` fill as
// long as the clamped progress (at least 4, so a started download always shows a dot), which slides
// linearly over a quarter second when the progress changes. Hidden from assistive technologies: the
// text beside it carries the value.
struct UpdateProgressBar {
    double progress = 0;
    double width = 0;

    static constexpr double height = 4;
    static constexpr double minimumFill = 4;
    static constexpr double slide = 0.25;

    // The fill's length for a progress drawn on a bar `width` long.
    static double fillLength(double progress, double width);

    view::View body() const;
};

struct UpdateRow {
    std::string version{};
    AppModel::Update update{};
    bool inApplications = true;
    UpdateActions actions{};
    Date now{};

    view::View body() const;
};

struct UpdateLine {
    AppModel::Update update{};
    bool inApplications = true;
    UpdateActions actions{};
    Date now{};

    view::View body() const;
};

} // namespace pelloro
