// Closures that reach the model's action table when they run, not when they are made.
//
// The screens are built from bundles of closures (`SettingsActions`, `UpdateActions`). A screen may be
// built before the launch has filled the table, and a window lives longer than any one table: each
// closure therefore keeps the model and looks its entry up at the moment the user acts.
//
//   std::function<void()> check = lateBound(model, &AppModel::Actions::checkForUpdates);
//
// The model must outlive the closure (it lives for the process). Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"

#include <functional>
#include <utility>

namespace pelloro {

template <class Result, class... Args>
std::function<Result(Args...)> lateBound(AppModel& model,
                                         std::function<Result(Args...)> AppModel::Actions::*entry) {
    return [&model, entry](Args... args) -> Result {
        // A copy: the action may fill the table anew while it runs.
        auto run = model.actions.get().*entry;
        return run(std::forward<Args>(args)...);
    };
}

} // namespace pelloro
