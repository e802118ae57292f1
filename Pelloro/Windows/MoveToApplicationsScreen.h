// The offer to move the app into the Applications folder, the move under way, and why a move failed.
//
// The screen is a pure function of the move's phase and its two buttons' closures: "Move to
// Applications" (Return) starts the move, "Not Now" (Escape) is the window host's way out. While the
// move runs Not Now is disabled and the move button keeps its look but ignores presses; a failure
// shows the model's message in a danger note and both buttons work again. A successful move
// relaunches the app, so there is no success state.
//
//   MoveToApplicationsScreen{MoveToApplicationsScreen::phase(model.move.get()), move, notNow}
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Platform/View/View.h"

#include <functional>
#include <string>

namespace pelloro {

struct MoveToApplicationsScreen {
    struct Phase {
        enum class Kind { failed, ask, moving };
        Kind kind = Kind::ask;
        std::string message{}; // failed

        static Phase failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static Phase ask() { return {}; }
        static Phase moving() { return {Kind::moving, {}}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    Phase phase{};
    std::function<void()> move{};
    std::function<void()> notNow{};

    static constexpr double width = 440;

    // The phase the model's move shows as: idle asks, moving moves, failed fails with its message.
    static Phase phaseOf(const AppModel::Move& move);

    view::View body() const;
};

// The desktop's picture of a folder, standing for the Applications folder, `size` points square;
// hidden from assistive technologies.
struct ApplicationsFolderImage {
    double size = 0;

    view::View body() const { return view::image("folder", size).accessibilityHidden(); }
};

} // namespace pelloro
