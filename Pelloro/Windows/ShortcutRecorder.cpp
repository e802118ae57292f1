/*
 * Turns a recorder's phase into what the user sees and a key stroke into what it means. The phase
 * decides the note's wording, the caps drawn, the edge colour and whether a clear button lies on
 * top, while `route` sorts strokes into modifier changes, cancel and attempts. Nothing here
 * changes the phase: clicks go out through `tap` and `keep`, and the field is drawn from whatever
 * phase it is given.
 */
#include "Pelloro/Windows/ShortcutRecorder.h"

#include "Pelloro/Theme/BareButtonStyle.h"
#include "Pelloro/Theme/FocusRing.h"
#include "Pelloro/Theme/Keycap.h"
#include "Pelloro/Theme/Palette.h"
#include "PelloroCore/KeyCode.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace pelloro {

using namespace view;
using Kind = ShortcutRecorder::Phase::Kind;

namespace {

// The shell's own refusals already ask for another shortcut ("Pick another."); the core's do not.
bool asksToPick(const std::string& reason) {
    // Lower-cased so that "Pick another." matches. The search is for a substring, so "pick" inside
    // a longer word counts as well.
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(reason);
    folded.toLower(icu::Locale::getDefault());
    return folded.indexOf(icu::UnicodeString("pick")) >= 0;
}

std::vector<View> keycaps(const std::vector<std::string>& caps) {
    std::vector<View> views;
    for (const auto& cap : caps)
        views.push_back(Keycap{cap});
    return views;
}

} // namespace

std::optional<ShortcutRecorder::Note> ShortcutRecorder::note(const Phase& phase, const Shortcut& current,
                                                             const Shortcut::LayoutName& layoutName) {
    const std::string shown = current.display(layoutName);
    switch (phase.kind) {
    case Kind::idle:
        return std::nullopt;
    case Kind::recording:
        return Note{NoteTone::info, "Press the keys you want, or Esc to keep " + shown + "."};
    case Kind::refused:
        // The reason "Taken." becomes "Taken. Pick a different one.", while "Taken. Pick another."
        // gets no second request. Both then end by naming the shortcut that still works.
        return Note{NoteTone::warning, phase.reason +
                                           (asksToPick(phase.reason) ? "" : " Pick a different one.") + " " +
                                           shown + " still works."};
    }
    return std::nullopt;
}

std::vector<std::string> ShortcutRecorder::caps(Shortcut::Modifiers modifiers) {
    std::vector<std::string> caps;
    // The 0 only fills the key code; the modifiers are what this temporary shortcut is made for.
    for (const auto name : Shortcut{0, modifiers}.modifierNames())
        caps.emplace_back(name);
    return caps;
}

std::vector<std::string> ShortcutRecorder::caps(const Shortcut& shortcut,
                                                const Shortcut::LayoutName& layoutName) {
    auto all = caps(shortcut.modifiers);
    // With no modifiers the display is the key's name alone.
    all.push_back(Shortcut{shortcut.keyCode, {}}.display(layoutName));
    return all;
}

std::optional<ShortcutRecorder::Caught> ShortcutRecorder::route(const KeyStroke& stroke) {
    // Tested before the key code, so a modifier change counts even when the stroke carries none.
    if (stroke.kind == KeyStroke::Kind::modifiersChanged)
        return Caught{Caught::Kind::modifiers, stroke.modifiers, {}};
    if (!stroke.keyCode)
        return std::nullopt;
    if (*stroke.keyCode == KeyCode::escape && stroke.modifiers.isEmpty())
        return Caught{Caught::Kind::cancel, {}, {}};
    // Without this test, a modifier key arriving as an ordinary key stroke would become the
    // attempt before the user reaches the key it is meant to go with.
    if (KeyCode::isModifier(*stroke.keyCode))
        return std::nullopt;
    return Caught{Caught::Kind::attempt, {}, Shortcut{*stroke.keyCode, stroke.modifiers}};
}

View ShortcutRecorder::body() const {
    // The lambda keeps its own copy of the recorder, so the view can be built after this value is
    // gone.
    return reader([field = *this](const Environment& environment) {
        const auto p = palette(environment);
        std::vector<View> content;
        double leading = 4;
        double trailing = 4;
        Color edge = p.secondaryEdge;
        double edgeWidth = 1;
        switch (field.phase.kind) {
        case Kind::idle:
            content = keycaps(caps(field.shortcut, field.layoutName));
            break;
        case Kind::recording: {
            content = keycaps(caps(field.phase.held));
            // With no modifier held there are no caps, so a prompt takes their place, with the
            // leading space going from 4 to 9.
            if (field.phase.held.isEmpty()) {
                content.push_back(text({.string = "Press keys",
                                        .font = {12.5, Weight::regular},
                                        .color = p.secondaryText,
                                        .wraps = false}));
                leading += 5;
            }
            // The thin bar follows the caps or the prompt, like a text cursor, for as long as
            // recording lasts.
            content.push_back(shape({.fill = p.text}).frame(1.5, 14));
            edge = p.primary;
            edgeWidth = 2;
            break;
        }
        case Kind::refused:
            // Shows the refused keys, not the shortcut in force, which the button below still
            // gives as its accessible value.
            content = keycaps(caps(field.phase.attempt, field.layoutName));
            // Room for the clear button, which lies over the field's trailing end.
            trailing += 18 + 3;
            edge = p.warn;
            edgeWidth = 2;
            break;
        }
        const View box = zstack({shape({.kind = ShapeKind::roundedRectangle,
                                        .cornerRadius = cornerRadius,
                                        .fill = p.secondaryFill}),
                                 shape({.kind = ShapeKind::roundedRectangle,
                                        .cornerRadius = cornerRadius,
                                        .stroke = edge,
                                        .strokeWidth = edgeWidth})})
                             .overlay(FocusRing{ShapeKind::roundedRectangle, cornerRadius, 3});
        // The whole box takes clicks: the button lies behind the caps, which take none.
        // The caps are drawn over the button; the button alone says the shortcut, as its value.
        View result =
            hstack(std::move(content), {.spacing = 3})
                .accessibilityHidden()
                .padding({0, leading, 0, trailing})
                .frame({.minWidth = minWidth, .minHeight = minHeight, .alignment = Alignment::leading()})
                .background(button(box, field.tap, BareButtonStyle{})
                                .modified(Accessibility{.label = "Shortcut",
                                                        .value = field.shortcut.display(field.layoutName),
                                                        .hint = "Click, then press the keys you want."}));
        // Idle and recording fields have nothing to clear, so they end here.
        if (field.phase.kind != Kind::refused)
            return result;
        const std::string keepLabel = "Keep the shortcut";
        View clear = button(symbol({.name = "xmark", .font = {8.5, Weight::bold}, .color = p.secondaryText})
                                .frame(18, 18)
                                .overlay(FocusRing{ShapeKind::circle, 0, 3}),
                            field.keep, BareButtonStyle{})
                         .help(keepLabel)
                         .accessibilityLabel(keepLabel);
        // Laid over the finished field, outside the part hidden from accessibility, so the clear
        // button stays reachable. Its 4 of padding and width of 18 take 22 of the 25 reserved at
        // the trailing end, which leaves a gap of 3 before the caps.
        return result.overlay(clear.padding({0, 0, 0, 4}), Alignment::trailing());
    });
}

} // namespace pelloro
