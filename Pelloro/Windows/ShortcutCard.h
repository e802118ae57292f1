// The card with the shortcut recorder, shared by the Settings and Welcome screens: one row with a
// title, a subtitle, an optional icon and the recorder, and under it the recorder's note while it has
// one (what to press while recording, why an attempt was refused). While the shortcut in force could
// not be registered and the recorder has nothing to say, the note says why, and how to have the
// desktop itself run the command that shows or hides the panel.
#pragma once

#include "Pelloro/Theme/InlineNote.h"
#include "Pelloro/Windows/ShortcutRecorder.h"

#include <optional>
#include <string>

namespace pelloro {

struct ShortcutCard {
    ShortcutRecorder recorder{};
    std::string title{};
    std::string subtitle{};
    // The symbol of the row's icon; none: no icon.
    std::optional<std::string> symbol{};
    // Why the shortcut in force doesn't work (the model's `shortcutTaken`); none when it does.
    std::optional<std::string> taken{};
    // The command that shows or hides the running app's panel, for a shortcut of the desktop's own.
    std::string toggleCommand{};

    // The note under the row; none when there is nothing to say.
    std::optional<InlineNote> note() const;

    view::View body() const;
};

} // namespace pelloro
