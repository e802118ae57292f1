/*
 * Checks the shortcut recorder in two halves: the field as drawn for a given shortcut, phase and
 * layout, and the recording that moves from phase to phase as strokes arrive. The field tests
 * build a ShortcutRecorder and read the drawn tree back for texts, buttons, border and
 * accessibility. The recording tests drive a Recorded, which sends strokes through a fake key
 * catcher and collects what the recording saves, tells, reports and asks to redraw. A stroke
 * reaches the recording only once tap() has started it, so these tests tap before they press.
 */
#include "Fakes/FakeKeyCatcher.h"
#include "Pelloro/Windows/ShortcutRecorder.h"
#include "Pelloro/Windows/ShortcutRecording.h"
#include "PelloroCore/KeyCode.h"
#include "ScreenReading.h"
#include "Support/ReportsSince.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
using M = Shortcut::Modifiers;
using Phase = ShortcutRecorder::Phase;
using Caught = ShortcutRecorder::Caught;
using Kind = KeyStroke::Kind;

// The German layout below has no name for this code, so the app's own name is used: the refused
// field further down expects the cap K.
constexpr std::uint16_t k = 40;
const Shortcut ctrlAltK{k, M::control | M::option};

// A German layout: the key the app calls Y prints Z, and M prints M.
const Shortcut::LayoutName german = [](std::uint16_t code) -> std::optional<std::string> {
    if (code == 16)
        return "Z";
    if (code == KeyCode::m)
        return "M";
    // No name from the layout sends the caller on to the app's own name for the key, and from
    // there to its number.
    return std::nullopt;
};

// Calls note() without drawing a field, so the wording depends on the phase, the current shortcut
// and the layout alone. Held modifiers leave the recording note as it is.
TEST(ShortcutRecorder, NotesSayWhatToPressAndWhyAnAttemptWasRefused) {
    const Shortcut current{16, M::control | M::command}; // shown as the layout prints it
    struct Case {
        Phase phase;
        // None for a phase that shows no note, as idle does.
        std::optional<ShortcutRecorder::Note> note;
    };
    const Case cases[] = {
        {Phase::idle(), std::nullopt},
        {Phase::recording(),
         ShortcutRecorder::Note{NoteTone::info, "Press the keys you want, or Esc to keep Ctrl+Super+Z."}},
        {Phase::recording(M::shift),
         ShortcutRecorder::Note{NoteTone::info, "Press the keys you want, or Esc to keep Ctrl+Super+Z."}},
        // The core's texts get the request; the shell's already make it, in any case.
        {Phase::refused(ctrlAltK, "Add Ctrl, Alt or Super."),
         ShortcutRecorder::Note{NoteTone::warning,
                                "Add Ctrl, Alt or Super. Pick a different one. Ctrl+Super+Z still works."}},
        {Phase::refused(ctrlAltK, "Another app already uses Ctrl+Alt+K. Pick another shortcut."),
         ShortcutRecorder::Note{
             NoteTone::warning,
             "Another app already uses Ctrl+Alt+K. Pick another shortcut. Ctrl+Super+Z still works."}},
        {Phase::refused(ctrlAltK, "PICK something else."),
         ShortcutRecorder::Note{NoteTone::warning, "PICK something else. Ctrl+Super+Z still works."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutRecorder::note(c.phase, current, german), c.note) << c.phase.reason;
}

// The modifiers are combined in a different order from the expected caps, so the order has to come
// from caps() itself.
TEST(ShortcutRecorder, CapsNameModifiersTheLinuxWayInTheirOrder) {
    EXPECT_EQ(ShortcutRecorder::caps(M::command | M::shift | M::control | M::option),
              (std::vector<std::string>{"Ctrl", "Alt", "Shift", "Super"}));
    // No modifiers give an empty list, not a placeholder; the prompt "Press keys" belongs to the
    // field.
    EXPECT_EQ(ShortcutRecorder::caps(M{}), std::vector<std::string>{});
    struct Case {
        Shortcut shortcut;
        std::vector<std::string> caps;
    };
    // The rows step through the sources of a key's name: the layout first (16 gives Z), then the
    // built-in name (Space, which the layout leaves out), then the bare code (200 gives Key 200).
    const Case cases[] = {
        {Shortcut::standard, {"Ctrl", "Super", "M"}},
        {Shortcut{16, M::option}, {"Alt", "Z"}},                   // the layout's name
        {Shortcut{KeyCode::space, M::control}, {"Ctrl", "Space"}}, // the built-in name
        {Shortcut{200, M::command}, {"Super", "Key 200"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutRecorder::caps(c.shortcut, german), c.caps) << c.shortcut.display();
}

// Routing looks at the stroke alone and judges nothing: a letter without modifiers is still an
// attempt, and its refusal comes later, in the recording. An attempt carries its modifiers inside
// the shortcut, so the separate modifiers stay empty; a cancel carries neither.
TEST(ShortcutRecorder, RoutesEachCaughtStroke) {
    struct Case {
        KeyStroke stroke;
        // None for a stroke that is passed over, as in the last two rows.
        std::optional<Caught> caught;
    };
    const Case cases[] = {
        {{Kind::modifiersChanged, std::nullopt, M::control | M::command},
         Caught{Caught::Kind::modifiers, M::control | M::command, {}}},
        {{Kind::modifiersChanged, std::nullopt, {}}, Caught{Caught::Kind::modifiers, {}, {}}},
        {{Kind::keyDown, KeyCode::escape, {}}, Caught{Caught::Kind::cancel, {}, {}}},
        // Escape with a modifier is an attempt like any other key.
        {{Kind::keyDown, KeyCode::escape, M::command},
         Caught{Caught::Kind::attempt, {}, {KeyCode::escape, M::command}}},
        {{Kind::keyDown, k, M::control | M::option}, Caught{Caught::Kind::attempt, {}, ctrlAltK}},
        {{Kind::keyDown, k, {}}, Caught{Caught::Kind::attempt, {}, Shortcut{k, {}}}},
        {{Kind::keyDown, std::uint16_t(58), M::option}, std::nullopt}, // a modifier key's own code
        {{Kind::keyDown, std::nullopt, M::control}, std::nullopt},     // a key the app has no code for
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutRecorder::route(c.stroke), c.caught);
}

// The caps come from a different place in each phase: the current shortcut when idle, the held
// modifiers while recording (or the prompt when none are held), and the rejected attempt after a
// refusal.
TEST(ShortcutRecorder, TheFieldShowsEachPhase) {
    // The expected edges are compared with the drawn ones by equality, so this has to match the
    // palette screens::shown draws with.
    const Palette p(false);
    struct Case {
        Phase phase;
        std::vector<std::string> texts;
        Color edge;
        double edgeWidth;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {Phase::idle(), {"Ctrl", "Super", "M"}, p.secondaryEdge, 1, {"Shortcut"}},
        {Phase::recording(), {"Press keys"}, p.primary, 2, {"Shortcut"}},
        {Phase::recording(M::control | M::command), {"Ctrl", "Super"}, p.primary, 2, {"Shortcut"}},
        {Phase::refused(ctrlAltK, "No."), {"Ctrl", "Alt", "K"}, p.warn, 2, {"Keep the shortcut", "Shortcut"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.front());
        // Fresh for each case, and declared before the field because its callbacks write to them
        // by reference.
        int taps = 0, keeps = 0;
        const View field = screens::shown(
            ShortcutRecorder{Shortcut::standard, c.phase, german, [&] { ++taps; }, [&] { ++keeps; }});
        EXPECT_EQ(texts(field), c.texts);
        auto labels = screens::buttonLabels(field);
        // The table lists the labels alphabetically, so the order in which the tree yields the
        // buttons does not matter.
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, c.buttons);
        // One shape has to match in both colour and width; the right colour on one and the right
        // width on another is not a border.
        bool edged = false;
        for (auto shape : all<Shape>(field))
            edged = edged || (shape->stroke == c.edge && shape->strokeWidth == c.edgeWidth);
        EXPECT_TRUE(edged) << "the field's border";
        findButton(field, "Shortcut")->press();
        EXPECT_EQ(taps, 1);
        // Drawn in the refused phase alone; the label check above has already made sure it is
        // there when it should be.
        if (auto keep = findButton(field, "Keep the shortcut")) {
            keep->press();
            EXPECT_EQ(keeps, 1);
        }
    }
}

// The value is read with the layout's names, like the caps: code 16 with Control is Ctrl+Z.
// Nothing is pressed, so the callbacks stay empty.
TEST(ShortcutRecorder, TheFieldIsOneElementNamedShortcutWithTheShortcutAsItsValue) {
    const View field =
        screens::shown(ShortcutRecorder{Shortcut{16, M::control}, Phase::idle(), german, {}, {}});
    // Without this flag a field with no such element would pass, since the checks inside the loop
    // would not run.
    bool found = false;
    for (auto accessibility : allModifiers<Accessibility>(field))
        if (accessibility->label == "Shortcut") {
            EXPECT_EQ(accessibility->value, "Ctrl+Z");
            EXPECT_EQ(accessibility->hint, "Click, then press the keys you want.");
            found = true;
        }
    EXPECT_TRUE(found);

    // The caps drawn over the button are not read again beside it, cap by cap.
    std::vector<std::string> hiddenTexts;
    // Collects the texts beneath each view that is hidden from assistive technologies. Nested
    // hidden views may add a text twice, which the search below tolerates.
    visit(field, [&](const View& view) {
        if (auto modified = view.as<Modified>())
            if (auto accessibility = std::get_if<Accessibility>(&modified->modifier);
                accessibility && accessibility->hidden)
                for (const auto& string : texts(*modified->content))
                    hiddenTexts.push_back(string);
    });
    for (const auto& cap : ShortcutRecorder::caps(Shortcut{16, M::control}, german))
        EXPECT_NE(std::find(hiddenTexts.begin(), hiddenTexts.end(), cap), hiddenTexts.end()) << cap;
}

// A recording, with a shell whose save answers what the test says.
struct Recorded {
    // The callback holds this object's address, as do the ones given to recording below.
    Recorded() {
        recording.onChange = [this] { ++changes; };
    }
    // A copy's callbacks would go on writing to the original.
    Recorded(const Recorded&) = delete;
    void type(KeyStroke stroke) { keys.type(stroke); }
    // Sends the key and its modifiers in one stroke, with no modifiersChanged before it.
    void press(std::uint16_t code, M held = {}) { type({Kind::keyDown, code, held}); }
    void hold(M held) { type({Kind::modifiersChanged, std::nullopt, held}); }

    // The order of the members matters: reports and recording are built from those above them, and
    // recording, being last, is destroyed first.
    FakeKeyCatcher keys;
    Reporter reporter;
    ReportsSince reports{reporter};
    // Read through a callback, so the recording asks for it instead of being handed it once.
    Shortcut current = Shortcut::standard;
    // None accepts the save; a text refuses it and becomes the reason in the refused phase.
    std::optional<std::string> answer;
    // Every shortcut handed to the save, refused ones included.
    std::vector<Shortcut> saved;
    // True for each start of a recording, false for each end.
    std::vector<bool> told;
    int changes = 0;
    ShortcutRecording recording{keys, reporter, [this] { return current; },
                                [this](Shortcut s) {
                                    // Noted before the answer is given, so a refused save still
                                    // shows up in the list.
                                    saved.push_back(s);
                                    return answer;
                                },
                                [this](bool on) { told.push_back(on); }};
};

// Gives each TEST_F a fresh recording whose members can be used by name; the table test makes its
// own Recorded for each row.
class ShortcutRecordingTest : public ::testing::Test, public Recorded {};

// Each row brings a new recording to its starting phase, runs one event, and compares the phase
// with everything that event set off. The lists told, saved and reports cover the event alone, not
// the way there.
TEST(ShortcutRecording, TheTransitionTable) {
    struct Row {
        const char* what;
        std::function<void(Recorded&)> before; // brings the phase to where the row starts
        std::function<void(Recorded&)> event;
        Phase after;
        std::vector<bool> told;
        std::vector<Shortcut> saved;
        std::vector<std::string> reports;
    };
    auto record = [](Recorded& t) { t.recording.tap(); };
    // Ends in the refused phase with recording already over, so a key typed next is not caught.
    auto refuse = [](Recorded& t) {
        t.recording.tap();
        t.press(k); // a letter alone: refused by a core rule
    };
    // Told stays empty where recording neither starts nor ends, as with a tap while recording or a
    // keep after a refusal. A refusal ends recording, so it tells false. Refusals by a rule or a
    // known clash never reach the save and are reported; one by the save itself has been handed
    // over and is not reported here.
    const Row rows[] = {
        {"tap when idle", {}, record, Phase::recording(), {true}, {}, {}},
        {"tap when refused", refuse, record, Phase::recording(), {true}, {}, {}},
        {"tap while recording", record, record, Phase::recording(), {}, {}, {}},
        {"modifiers change",
         record,
         [](auto& t) { t.hold(M::control | M::command); },
         Phase::recording(M::control | M::command),
         {},
         {},
         {}},
        {"Escape alone", record, [](auto& t) { t.press(KeyCode::escape); }, Phase::idle(), {false}, {}, {}},
        {"a key refused by a rule",
         record,
         [](auto& t) { t.press(k); },
         Phase::refused({k, {}}, *Shortcut{k, {}}.problem()),
         {false},
         {},
         {"shortcut refused"}},
        {"a known clash",
         record,
         [](auto& t) { t.press(KeyCode::space, M::command); },
         Phase::refused({KeyCode::space, M::command}, *Shortcut{KeyCode::space, M::command}.knownClash()),
         {false},
         {},
         {"shortcut refused"}},
        {"a key saved",
         record,
         [](auto& t) { t.press(k, M::control | M::option); },
         Phase::idle(),
         {false},
         {ctrlAltK},
         {}},
        {"a key the save refuses",
         record,
         [](auto& t) {
             // Set ahead of the press, because the save is asked while the key is being handled.
             t.answer = "Another app already uses Ctrl+Alt+K. Pick another shortcut.";
             t.press(k, M::control | M::option);
         },
         Phase::refused(ctrlAltK, "Another app already uses Ctrl+Alt+K. Pick another shortcut."),
         {false},
         {ctrlAltK},
         {}},
        // The shortcut in force skips the checks and goes to the shell.
        {"the current shortcut",
         record,
         [](auto& t) { t.press(KeyCode::m, M::control | M::command); },
         Phase::idle(),
         {false},
         {Shortcut::standard},
         {}},
        {"keep after a refusal", refuse, [](auto& t) { t.recording.keep(); }, Phase::idle(), {}, {}, {}},
        {"keep while recording", record, [](auto& t) { t.recording.keep(); }, Phase::recording(), {}, {}, {}},
        {"stop while recording", record, [](auto& t) { t.recording.stop(); }, Phase::idle(), {false}, {}, {}},
        {"stop when refused",
         refuse,
         [](auto& t) { t.recording.stop(); },
         Phase::refused({k, {}}, *Shortcut{k, {}}.problem()),
         {},
         {},
         {}},
        {"a key while idle reaches no one",
         {},
         [](auto& t) { t.press(k, M::control | M::option); },
         Phase::idle(),
         {},
         {},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Recorded t;
        // Rows that start from idle have no setup, and calling an empty std::function throws.
        if (row.before)
            row.before(t);
        // Drops what the setup caused: refuse alone leaves true and false in told and one report
        // behind.
        t.told.clear();
        t.saved.clear();
        t.reports.forget();
        row.event(t);
        EXPECT_EQ(t.recording.phase(), row.after);
        EXPECT_EQ(t.told, row.told);
        EXPECT_EQ(t.saved, row.saved);
        EXPECT_EQ(t.reports.names(), row.reports);
        EXPECT_EQ(t.keys.catching(), t.recording.recording()) << "keys are caught exactly while recording";
    }
}

TEST_F(ShortcutRecordingTest, ARefusalByARuleIsReportedWithTheAttemptAndTheKindOfReason) {
    recording.tap();
    press(k);
    // Starts again straight from the refused phase; no keep() is needed in between.
    recording.tap();
    press(KeyCode::space, M::command);
    const auto events = reports.events();
    // Stops the test here on a wrong count, before the events are read by index.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].props, (ReportProps{{"shortcut", Shortcut{k, {}}.reportText()}, {"reason", "rule"}}));
    EXPECT_EQ(events[1].props, (ReportProps{{"shortcut", Shortcut{KeyCode::space, M::command}.reportText()},
                                            {"reason", "known clash"}}));
}

TEST_F(ShortcutRecordingTest, AKeyArrivingAfterRecordingEndedIsIgnored) {
    // Two presses in one burst: the first is saved and ends recording, the second must not save again.
    recording.tap();
    keys.type({Kind::keyDown, k, M::control | M::option});
    EXPECT_FALSE(keys.catching());
    // Goes to the catcher directly, because the helper type() drops the result that says whether a
    // catch took the stroke.
    EXPECT_FALSE(keys.type({Kind::keyDown, KeyCode::m, M::control | M::option}))
        << "no catch is left to take it";
    EXPECT_EQ(saved, std::vector<Shortcut>{ctrlAltK});
    // One start and one end: the late key adds no second false.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(ShortcutRecordingTest, EveryChangeOfPhaseAsksForADraw) {
    recording.tap();
    hold(M::control);
    press(KeyCode::escape);
    // One for the tap, one for the held Control and one for Escape.
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace pelloro
