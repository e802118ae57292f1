// The control that shows the global shortcut as key caps and records a new one, and the rules it
// follows.
//
// A click turns the field into a recording field; while it records it shows the modifier keys held
// down; the first other key pressed with them is the attempt, checked against the core's rules and,
// when nothing speaks against it, handed to the owner's save (the shell registers and stores it).
// Escape alone gives up. A refused attempt stays in the field, with its reason in the card's note
// (`note`), until the user records again or keeps the old shortcut with the field's clear button.
//
// This is the field as a plain value: what it shows follows `phase`, which the screen's
// `ShortcutRecording` keeps, and its two closures are that recording's `tap` and `keep`. The pure rules
// (the note, the key caps, how a caught key stroke is taken) are here too, where tests read them.
//
//   ShortcutRecorder{.shortcut = model.shortcut.get(), .phase = recording.phase(),
//                    .layoutName = layout.lookup(), .tap = ..., .keep = ...}
//
// Key caps name the modifiers as a Linux desktop does, in its order: Ctrl, Alt, Shift, Super. The
// field is one element for assistive technologies: "Shortcut", with the shortcut as its value.
//
// Main thread only.
#pragma once

#include "Pelloro/Theme/InlineNote.h"
#include "PelloroCore/Shortcut.h"
#include "Platform/KeyCatcher.h"
#include "Platform/View/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

struct ShortcutRecorder {
    struct Phase {
        enum class Kind { recording, refused, idle };
        Kind kind = Kind::idle;
        Shortcut::Modifiers held{}; // recording: the modifier keys down right now
        Shortcut attempt{};         // refused: the keys that were not taken
        std::string reason{};       // refused: why, for the user

        static Phase recording(Shortcut::Modifiers held = {}) { return {Kind::recording, held, {}, {}}; }
        static Phase refused(Shortcut attempt, std::string reason) {
            return {Kind::refused, {}, attempt, std::move(reason)};
        }
        static Phase idle() { return {}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    struct Note {
        NoteTone tone = NoteTone::info;
        std::string text{};
        friend bool operator==(const Note&, const Note&) = default;
    };

    // What a caught key stroke means to a recording.
    struct Caught {
        enum class Kind { modifiers, cancel, attempt };
        Kind kind = Kind::modifiers;
        Shortcut::Modifiers held{}; // modifiers
        Shortcut attempt{};         // attempt
        friend bool operator==(const Caught&, const Caught&) = default;
    };

    Shortcut shortcut{};
    Phase phase{};
    Shortcut::LayoutName layoutName{};
    // A click on the field (or its accessible action).
    std::function<void()> tap{};
    // The refused field's clear button: keep the shortcut there is.
    std::function<void()> keep{};

    static constexpr double minWidth = 112;
    static constexpr double minHeight = 28;
    static constexpr double cornerRadius = 7;

    // The note the shortcut card shows under its row for `phase`, naming `current` as the keyboard
    // layout prints it; none while idle.
    static std::optional<Note> note(const Phase& phase, const Shortcut& current,
                                    const Shortcut::LayoutName& layoutName);
    // One cap per modifier in the set, in the order Ctrl, Alt, Shift, Super.
    static std::vector<std::string> caps(Shortcut::Modifiers modifiers);
    // The modifiers' caps, then the key: its name on the layout, else its built-in name, else "Key "
    // and its code.
    static std::vector<std::string> caps(const Shortcut& shortcut, const Shortcut::LayoutName& layoutName);
    // A modifier change updates the keys held; Escape with no modifier gives up; any other key the app
    // has a code for is an attempt with the modifiers held (Escape with one is an attempt too). A key
    // with no code means nothing.
    static std::optional<Caught> route(const KeyStroke& stroke);

    view::View body() const;
};

} // namespace pelloro
