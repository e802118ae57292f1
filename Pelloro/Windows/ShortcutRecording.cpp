/*
 * Drives one recording from click to outcome. Phase changes go through `enter`, which ties the key
 * catch to the recording phase and then calls `onChange`. `tell` comes after `enter`, so the catch
 * has ended before the owner hears that recording is over.
 */
#include "Pelloro/Windows/ShortcutRecording.h"

namespace pelloro {

using Phase = ShortcutRecorder::Phase;
using Caught = ShortcutRecorder::Caught;

ShortcutRecording::ShortcutRecording(KeyCatcher& keys, Reporter& reporter, std::function<Shortcut()> current,
                                     Save save, std::function<void(bool)> recordingChanged)
    : keys_(keys), reporter_(reporter), current_(std::move(current)), save_(std::move(save)),
      recordingChanged_(std::move(recordingChanged)) {}

void ShortcutRecording::tap() {
    // A second click keeps the modifiers already held and sends no second
    // `recordingChanged(true)`.
    if (recording())
        return;
    enter(Phase::recording());
    tell(true);
}

void ShortcutRecording::keep() {
    // No `tell` here: the refusal already reported the end of recording.
    if (phase_.kind == Phase::Kind::refused)
        enter(Phase::idle());
}

void ShortcutRecording::stop() {
    if (!recording())
        return;
    enter(Phase::idle());
    tell(false);
}

void ShortcutRecording::heard(const KeyStroke& stroke) {
    if (!recording())
        return;
    const auto caught = ShortcutRecorder::route(stroke);
    if (!caught)
        return;
    switch (caught->kind) {
    case Caught::Kind::modifiers:
        enter(Phase::recording(caught->held));
        return;
    case Caught::Kind::cancel:
        stop();
        return;
    case Caught::Kind::attempt:
        attempt(caught->attempt);
        return;
    }
}

void ShortcutRecording::attempt(const Shortcut& attempt) {
    // The shortcut in force goes straight to the shell, which answers at once or registers it again
    // when its registration had failed.
    if (attempt != current_()) {
        // Rules are checked before known clashes, so an attempt that fails both is reported as
        // "rule".
        const auto problem = attempt.problem();
        const auto reason = problem ? problem : attempt.knownClash();
        if (reason) {
            enter(Phase::refused(attempt, *reason));
            reporter_.step("shortcut refused", {{"shortcut", attempt.reportText()},
                                                {"reason", problem ? "rule" : "known clash"}});
            tell(false);
            return;
        }
    }
    // The catch ends before the save, so nothing caught meanwhile counts as a second attempt.
    catching_.reset();
    // No message means the shortcut was taken, and a missing `save_` counts the same.
    const auto refusal = save_ ? save_(attempt) : std::nullopt;
    enter(refusal ? Phase::refused(attempt, *refusal) : Phase::idle());
    tell(false);
}

void ShortcutRecording::enter(Phase phase) {
    phase_ = std::move(phase);
    // Held-modifier updates enter the recording phase again, so an active catch is kept rather
    // than replaced.
    if (!recording())
        catching_.reset();
    else if (!catching_.active())
        catching_ = keys_.catchKeys([this](const KeyStroke& stroke) { heard(stroke); });
    if (onChange)
        onChange();
}

void ShortcutRecording::tell(bool recording) {
    if (recordingChanged_)
        recordingChanged_(recording);
}

} // namespace pelloro
