// The owner of the app's one global shortcut.
//
// At launch it loads the stored shortcut (or the standard Ctrl+Super+M), registers it and, when
// another program holds it or the desktop refuses it, puts the reason in the model's `shortcutTaken`.
// Later it changes the shortcut when the user records a new one, explains a refusal in words, stores
// the accepted one under `SettingsKeys::shortcut`, and stops the hot key while the recorder listens.
//
//   ShortcutController shortcuts(model, settings, std::make_unique<X11HotKey>(...), layout,
//                                [&](UserTime press) { panel.toggle("shortcut", press); });
//   if (auto refusal = shortcuts.set(recorded)) showUnderRecorder(*refusal);
//   shortcuts.pause(true);   // while the recorder listens; pause(false) afterwards
//
// `shortcutTaken` is present exactly while the model's shortcut is not registered because of a failure
// at launch: any later successful registration of the model's shortcut clears it, whether it comes from
// `set`, from the resume after recording, or from putting it back after a refused change.
//
// Where the desktop owns the keys (`HotKey::answersLater`, its shortcut portal), registering only asks
// and the answer comes later: the model's `shortcutTrigger` then holds the keys the desktop bound, in its
// words, and `shortcutTaken` why nothing is bound. A recorded shortcut is the one asked for: `set`
// answers none at once, and it is stored and reported once the desktop has bound it; when the desktop
// refuses, the model's shortcut goes back and `shortcutTaken` says why.
//
// Threading: main thread only, like the hot key and the model.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Platform/HotKey.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/SettingsStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class ShortcutController {
public:
    // Registers the stored shortcut, or the standard one when none is stored, the stored one can't be
    // read or the app would refuse it. `model`, `settings`, `reporter` and `layout` must outlive the
    // controller.
    ShortcutController(AppModel& model, SettingsStore& settings, Reporter& reporter,
                       std::unique_ptr<HotKey> hotKey, const KeyboardLayout& layout,
                       std::function<void(UserTime press)> onPress);

    ShortcutController(const ShortcutController&) = delete;
    ShortcutController& operator=(const ShortcutController&) = delete;

    // Makes `shortcut` the global shortcut. None when it is accepted (or already in force), else the
    // message to show the user; a refused shortcut changes nothing and the old one stays registered.
    std::optional<std::string> set(const Shortcut& shortcut);

    // true: lets go of the hot key while a new shortcut is being recorded. false: registers the model's
    // shortcut again when nothing is registered.
    void pause(bool paused);

    const HotKey& hotKey() const { return *hotKey_; }

    // The message for a failed registration of `shortcut`, with the key named as the layout prints it.
    static std::string refusal(const HotKey::Failure& failure, const Shortcut& shortcut,
                               const KeyboardLayout& layout);

    // The shortcut a launch starts with, from the stored value: the standard one when nothing usable
    // is stored.
    static Shortcut storedOrStandard(const SettingsStore& settings);

private:
    // Registers the model's shortcut; on success `shortcutTaken` goes.
    std::optional<HotKey::Failure> registerModelShortcut();
    // The desktop's answer, where it answers later.
    void bound(const HotKey::Binding& binding);
    // A shortcut is in force: stored, reported as the change from `previous`.
    void accepted(const Shortcut& shortcut, const Shortcut& previous);
    void launchFailed(const HotKey::Failure& failure);

    // A change the desktop has not answered yet: the shortcut asked for and the one in force before.
    struct Change {
        Shortcut asked;
        Shortcut previous;
    };

    AppModel& model_;
    SettingsStore& settings_;
    Reporter& reporter_;
    std::unique_ptr<HotKey> hotKey_;
    const KeyboardLayout& layout_;
    std::optional<Change> change_;
};

} // namespace pelloro
