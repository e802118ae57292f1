// One screen's recording of a new global shortcut: the recorder's phase, and the key catch that
// exists exactly while it records.
//
// The Settings and Welcome screens each keep one for their shortcut card, as long as their window's
// content lives. A click on the field (`tap`) starts recording: the global hot key is paused through
// `recordingChanged(true)` so the current shortcut reaches the recorder too, and every key typed into
// the app's windows is caught. Modifier keys only change what is held; Escape alone gives up; any
// other key is the attempt: refused by the core's rules (reported as "shortcut refused"), else handed
// to `save`, which answers nothing when the shortcut was taken and a message when it was not. Either
// way recording ends with `recordingChanged(false)`, which registers the hot key again.
//
//   ShortcutRecording recording(keys, reporter, [&] { return model.shortcut.get(); }, save, changed);
//   recording.onChange = [&] { window.host().update(); };
//   window.onClose = [&] { recording.stop(); };
//
// `stop` ends a recording the way Escape does: the window host calls it when the window is hidden,
// closed or loses the focus, so keys reach the rest of the app again and the shortcut answers again.
// A stroke that arrives once recording has ended is ignored.
//
// Main thread only.
#pragma once

#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Windows/ShortcutRecorder.h"
#include "Platform/KeyCatcher.h"

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

class ShortcutRecording {
public:
    using Save = std::function<std::optional<std::string>(Shortcut)>;

    // `current` answers the shortcut in force; `keys` and `reporter` outlive the recording.
    ShortcutRecording(KeyCatcher& keys, Reporter& reporter, std::function<Shortcut()> current, Save save,
                      std::function<void(bool recording)> recordingChanged);
    ShortcutRecording(const ShortcutRecording&) = delete;
    ShortcutRecording& operator=(const ShortcutRecording&) = delete;

    const ShortcutRecorder::Phase& phase() const { return phase_; }
    bool recording() const { return phase_.kind == ShortcutRecorder::Phase::Kind::recording; }

    // A click on the field: starts recording, unless it already records.
    void tap();
    // The refused field's clear button: back to the shortcut there is.
    void keep();
    // Ends a recording as Escape does; nothing when not recording.
    void stop();

    // The phase changed.
    std::function<void()> onChange;

private:
    void heard(const KeyStroke& stroke);
    void attempt(const Shortcut& attempt);
    void enter(ShortcutRecorder::Phase phase);
    void tell(bool recording);

    KeyCatcher& keys_;
    Reporter& reporter_;
    std::function<Shortcut()> current_;
    Save save_;
    std::function<void(bool)> recordingChanged_;
    ShortcutRecorder::Phase phase_ = ShortcutRecorder::Phase::idle();
    Subscription catching_;
};

} // namespace pelloro
