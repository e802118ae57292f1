/*
 * Checks how a tree of views becomes GTK widgets and what survives when the tree is built again. A
 * test gives the host a body, a function that returns views; the host runs it at once and again on
 * update or on a change of scheme, and the test then searches the resulting widgets by label,
 * accessible name or type. Structure and accessibility can be read straight away, but sizes, focus
 * and frame ticks need the window shown and the main loop pumped. The Motions tests work without
 * widgets and follow the claim and commit cycle that carries a transition from one tree to the
 * next.
 */
#include "Fakes/FakeAppearance.h"
#include "Platform/Linux/GtkViewHost.h"
#include "Platform/Linux/GtkViewRenderer.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/ViewBox.h"
#include "Platform/View/ViewQuery.h"
#include "Support/GtkTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace pelloro {
namespace {

using namespace view;
using testing::findButton;
using testing::findLabel;
using testing::pump;
using testing::pumpUntil;

// Puts a fresh host into a plain toplevel for each test. Bodies usually capture locals of the test
// by reference, so nothing may rebuild or draw them after the test body has returned; TearDown
// takes down the window first and then the host.
class GtkViewHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        host = std::make_unique<GtkViewHost>(appearance);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), host->widget());
    }
    void TearDown() override {
        // Null when a test has destroyed the window itself, as the one on outliving the window
        // does; destroying it again would use a freed widget.
        if (window)
            gtk_widget_destroy(window);
        host.reset();
        pump(2);
    }
    // Needed before a test reads allocations or focus or expects ticks: GTK gives widgets their
    // sizes only once the window is laid out.
    void showWindow() {
        gtk_widget_show_all(window);
        gtk_window_present(GTK_WINDOW(window));
        pump();
    }
    GdkRectangle allocationOf(GtkWidget* widget) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        return allocation;
    }

    // Declared before the host, which is built from it, so it is also destroyed after it.
    FakeAppearance appearance;
    std::unique_ptr<GtkViewHost> host;
    GtkWidget* window = nullptr;
};

TEST_F(GtkViewHostTest, DrawsTextsAndRunsButtonActions) {
    int presses = 0;
    host->setBody([&] { return vstack({text("Hello"), button(text("Go"), [&] { ++presses; })}); });
    // Found without showing the window: setBody builds the widgets before it returns.
    ASSERT_TRUE(findLabel(host->widget(), "Hello"));
    GtkWidget* go = findButton(host->widget(), "Go");
    ASSERT_TRUE(go);
    gtk_button_clicked(GTK_BUTTON(go));
    EXPECT_EQ(presses, 1);
}

TEST_F(GtkViewHostTest, DisabledButtonsDoNotRespond) {
    host->setBody([] { return button(text("Turn On"), [] {}).disabled(true); });
    GtkWidget* turnOn = findButton(host->widget(), "Turn On");
    ASSERT_TRUE(turnOn);
    // Insensitive is GTK's own state for a disabled widget, so pointer and keyboard are both
    // refused by the toolkit and not by the action.
    EXPECT_FALSE(gtk_widget_get_sensitive(turnOn));
}

TEST_F(GtkViewHostTest, UpdateDrawsTheBodyAnew) {
    int count = 0;
    host->setBody([&] { return text("count " + std::to_string(count)); });
    EXPECT_TRUE(findLabel(host->widget(), "count 0"));
    count = 3;
    // The body captures count by reference but runs only when asked, so the label keeps reading
    // count 0 until this call.
    host->update();
    EXPECT_FALSE(findLabel(host->widget(), "count 0"));
    EXPECT_TRUE(findLabel(host->widget(), "count 3"));
}

TEST_F(GtkViewHostTest, AnActionMayRebuildTheTreeThatHoldsItsButton) {
    int count = 0;
    host->setBody([&] {
        // The action owns a string of 100 characters, too long to be stored inside the string
        // object, so it sits on the heap. If the rebuild freed the running action along with its
        // button, the size check after update would read freed memory.
        return button(text("Add " + std::to_string(count)), [&, label = std::string(100, 'x')] {
            ++count;
            host->update();
            // Still usable after the rebuild destroyed this button.
            EXPECT_EQ(label.size(), 100u);
        });
    });
    showWindow();
    gtk_button_clicked(GTK_BUTTON(findButton(host->widget(), "Add 0")));
    // Looked up afresh, since the first click replaced the button; its label went from Add 0 to
    // Add 1.
    gtk_button_clicked(GTK_BUTTON(findButton(host->widget(), "Add 1")));
    pump(2);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(findButton(host->widget(), "Add 2"));
}

TEST_F(GtkViewHostTest, TogglesAreToggleButtonsToAssistiveTechnologies) {
    // Starts empty so that a setter that was never called can be told from one called with false.
    std::optional<bool> set;
    // The style draws the toggle as an ordinary button whose action is the look's flip. The host
    // still has to expose the outcome as a toggle button, which the checks below ask for.
    ToggleStyle style = [](const ToggleLook& look) {
        return button(shape({.fill = Color::black()}).frame(34, 20), look.flip);
    };
    host->setBody([&] {
        return toggle(
            "Open at login", true, [&](bool on) { set = on; }, style);
    });
    GtkWidget* widget = findButton(host->widget(), "Open at login");
    ASSERT_TRUE(widget);
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(widget));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(widget)), ATK_ROLE_TOGGLE_BUTTON);
    gtk_button_clicked(GTK_BUTTON(widget));
    // The toggle was built as on, so one click must ask for the opposite value.
    EXPECT_EQ(set, false);
}

TEST_F(GtkViewHostTest, AccessibilityLabelsAndHiddenMarks) {
    host->setBody([] {
        return hstack({button(symbol({.name = "pin"}), [] {})
                           .accessibilityLabel("Keep open")
                           .help("Keep open when you click elsewhere"),
                       canvas({.width = 18, .height = 18}).accessibilityHidden()});
    });
    // The button shows a symbol and no text, so its label can only come from accessibilityLabel.
    GtkWidget* pin = findButton(host->widget(), "Keep open");
    ASSERT_TRUE(pin);
    gchar* tooltip = gtk_widget_get_tooltip_text(pin);
    EXPECT_STREQ(tooltip, "Keep open when you click elsewhere");
    // GTK returns a copy of the tooltip, which the caller has to free.
    g_free(tooltip);
    GtkWidget* mark = testing::findWidget(host->widget(), [](GtkWidget* w) {
        return atk_object_get_role(gtk_widget_get_accessible(w)) == ATK_ROLE_REDUNDANT_OBJECT;
    });
    EXPECT_TRUE(mark);
}

TEST_F(GtkViewHostTest, AccessibilityReachesTheControlInsideItsModifiers) {
    ToggleStyle style = [](const ToggleLook& look) {
        return button(shape({.fill = Color::black()}).frame(34, 20), look.flip);
    };
    // Every labelled view here wraps its control or its texts in something: frame and padding, a
    // styled toggle, or a row. The modifiers must reach the element that is read out and not stop
    // at the outermost box.
    host->setBody([&] {
        return vstack({button(text("⌃ ⌘ M"), [] {})
                           .frame({.minWidth = 112, .minHeight = 28})
                           .padding(2)
                           .accessibilityLabel("Shortcut")
                           .accessibilityValue("Ctrl+Super+M")
                           .accessibilityHint("Click, then press the keys you want."),
                       toggle(
                           "Login", false, [](bool) {}, style)
                           .frame({.width = 40})
                           .accessibilityLabel("Open at login"),
                       hstack({text("42%"), canvas({.width = 96, .height = 4})})
                           .accessibilityLabel("Downloading, 42%")
                           .accessibilityCombine(),
                       hstack({canvas({.width = 14, .height = 14}), text("Checking")}).accessibilityCombine(),
                       button(text("Plain"), [] {})});
    });
    // Its text is ⌃ ⌘ M, so finding it as Shortcut shows that the given label replaces the text as
    // the name.
    GtkWidget* field = findButton(host->widget(), "Shortcut");
    ASSERT_TRUE(field) << "the label names the button inside the frame and padding, not the frame";
    EXPECT_EQ(accessibleValue(field), "Ctrl+Super+M");
    EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(field)),
                 "Click, then press the keys you want.");
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(field)), ATK_ROLE_PUSH_BUTTON);

    // The toggle's own title is Login; the label put on the frame around it wins.
    GtkWidget* login = findButton(host->widget(), "Open at login");
    ASSERT_TRUE(login);
    EXPECT_TRUE(GTK_IS_TOGGLE_BUTTON(login));

    // Searches by accessible name over all widgets, because a combined row is a container and
    // neither a button nor a label.
    auto named = [&](const std::string& name) {
        return testing::findWidget(host->widget(),
                                   [&](GtkWidget* w) { return testing::accessibleName(w) == name; });
    };
    EXPECT_TRUE(named("Downloading, 42%")) << "a combined element with a label is named by it";
    GtkWidget* percentage = findLabel(host->widget(), "42%");
    ASSERT_TRUE(percentage);
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(percentage)), ATK_ROLE_REDUNDANT_OBJECT)
        << "what a combined element holds is not read again on its own";
    // The canvas has nothing to say, so the joined name is Checking on its own.
    EXPECT_TRUE(named("Checking")) << "a combined element without one joins its texts";

    GtkWidget* plain = findButton(host->widget(), "Plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(accessibleValue(plain), std::nullopt) << "a button without a value offers none";
}

// Symbols and pictures decorate what a text or a control beside them says; a hidden view is hidden with
// everything in it, so key caps drawn over a button are not read once more beside it.
TEST_F(GtkViewHostTest, DecorationsAndHiddenViewsExposeNothing) {
    // Covers four cases: pictures without a name, a row hidden together with its texts, a picture
    // that is given a name, and a plain button that must stay exposed.
    host->setBody([] {
        return vstack(
            {symbol({.name = "arrow.clockwise", .font = {12, Weight::regular}}), image("folder", 16),
             hstack({text("Ctrl"), text("M")}).accessibilityHidden(),
             symbol({.name = "arrow.clockwise", .font = {12, Weight::regular}}).accessibilityLabel("Again"),
             button(text("Go"), [] {})});
    });
    auto role = [](GtkWidget* widget) { return atk_object_get_role(gtk_widget_get_accessible(widget)); };
    int images = 0;
    // The predicate returns false throughout, so the search never stops early and visits the whole
    // tree.
    testing::findWidget(host->widget(), [&](GtkWidget* widget) {
        if (!GTK_IS_IMAGE(widget))
            return false;
        const std::string name = testing::accessibleName(widget);
        if (name == "Again") {
            EXPECT_EQ(role(widget), ATK_ROLE_IMAGE) << "a picture given a name is read";
        } else {
            ++images;
            EXPECT_EQ(role(widget), ATK_ROLE_REDUNDANT_OBJECT) << name;
        }
        return false;
    });
    // A lower bound and not an exact count, because a picture the icon theme lacks gets no image
    // widget at all.
    EXPECT_GE(images, 1);
    for (const char* cap : {"Ctrl", "M"}) {
        // The labels are still there to be drawn; only their role tells assistive technologies to
        // pass over them.
        GtkWidget* label = findLabel(host->widget(), cap);
        ASSERT_TRUE(label) << cap;
        EXPECT_EQ(role(label), ATK_ROLE_REDUNDANT_OBJECT) << cap;
    }
    EXPECT_NE(role(findButton(host->widget(), "Go")), ATK_ROLE_REDUNDANT_OBJECT);
}

// Assistive technologies read every part of a value, the older calls included, and convert what they
// get: each part must be a number, and the range one they can free.
TEST_F(GtkViewHostTest, AValueReadsCompletelyByEveryCall) {
    host->setBody(
        [] { return button(text("M"), [] {}).accessibilityLabel("Shortcut").accessibilityValue("Ctrl+M"); });
    GtkWidget* field = findButton(host->widget(), "Shortcut");
    ASSERT_TRUE(field);
    // The accessible object of a button with a value has to implement AtkValue; the cast would
    // warn otherwise.
    AtkValue* value = ATK_VALUE(gtk_widget_get_accessible(field));
    // The older calls are deprecated, but the bridge still makes them.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (auto read : {atk_value_get_current_value, atk_value_get_minimum_value, atk_value_get_maximum_value,
                      atk_value_get_minimum_increment}) {
        // Starts with no type, so a call that leaves it untouched fails the G_IS_VALUE check
        // instead of passing unnoticed.
        GValue number = G_VALUE_INIT;
        read(value, &number);
        ASSERT_TRUE(G_IS_VALUE(&number));
        GValue converted = G_VALUE_INIT;
        g_value_init(&converted, G_TYPE_DOUBLE);
        // The value may come back in any type that GLib can turn into a double; the reader on the
        // other side does the same conversion.
        EXPECT_TRUE(g_value_transform(&number, &converted));
        g_value_unset(&number);
        g_value_unset(&converted);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    AtkRange* range = atk_value_get_range(value);
    ASSERT_TRUE(range);
    // The caller owns the returned range, so a pointer to something shared or static would break
    // here.
    atk_range_free(range);
    EXPECT_EQ(accessibleValue(field), "Ctrl+M");
}

TEST_F(GtkViewHostTest, ImagesKeepTheirSquareWhetherOrNotTheThemeHasThem) {
    // Asks the theme directly, since icon themes differ between machines; the expectation for the
    // folder follows the answer.
    GtkIconInfo* folder =
        gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), "folder", 72, GtkIconLookupFlags(0));
    const bool themeHasIt = folder != nullptr;
    if (folder)
        g_object_unref(folder);
    host->setBody([] { return hstack({image("folder", 72), image("pelloro-no-such-picture", 40)}); });
    showWindow();
    auto images = [](GtkWidget* box) {
        return testing::findWidget(box, [](GtkWidget* w) { return GTK_IS_IMAGE(w); });
    };
    std::vector<GtkWidget*> squares;
    // The first box found is the row and its children are the two squares. GTK's callback takes no
    // captures, so the vector is passed as the data pointer.
    gtk_container_foreach(
        GTK_CONTAINER(testing::findWidget(host->widget(), [](GtkWidget* w) { return GTK_IS_BOX(w); })),
        [](GtkWidget* child, gpointer data) {
            static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
        },
        &squares);
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_EQ(allocationOf(squares[0]).width, 72);
    EXPECT_EQ(allocationOf(squares[0]).height, 72);
    // The square has its full size either way; only the image inside it depends on the theme.
    EXPECT_EQ(images(squares[0]) != nullptr, themeHasIt);
    EXPECT_EQ(allocationOf(squares[1]).width, 40);
    EXPECT_EQ(allocationOf(squares[1]).height, 40);
    EXPECT_FALSE(images(squares[1])) << "a picture the theme lacks leaves its square empty";
}

TEST_F(GtkViewHostTest, FramesPaddingAndSpacersPlaceTheirContent) {
    host->setBody([] {
        return vstack({
            hstack({text("A"), spacer(), text("B")}).frame({.width = 300}),
            text("fixed").frame(120, 40),
            text("K").padding(Insets::symmetric(5, 0)).frame({.minWidth = 20, .minHeight = 20}),
        });
    });
    showWindow();
    // Measured from the left edge of A to the right edge of B, which spans the row whatever the
    // widths of the two letters are.
    GtkWidget* a = findLabel(host->widget(), "A");
    GtkWidget* b = findLabel(host->widget(), "B");
    ASSERT_TRUE(a && b);
    // The spacer pushes B to the trailing edge of the 300-point row.
    EXPECT_EQ(allocationOf(b).x + allocationOf(b).width - allocationOf(a).x, 300);

    // The frame is the label's direct parent here. For K below the padding comes between them, so
    // its frame is two levels up.
    GtkWidget* fixedBox = gtk_widget_get_parent(findLabel(host->widget(), "fixed"));
    EXPECT_EQ(allocationOf(fixedBox).width, 120);
    EXPECT_EQ(allocationOf(fixedBox).height, 40);

    GtkWidget* key = findLabel(host->widget(), "K");
    GtkWidget* keyFrame = gtk_widget_get_parent(gtk_widget_get_parent(key));
    // The width is the glyph plus 5 on each side and may go beyond the minimum of 20; the height
    // has no padding added and is expected to rest on the minimum.
    EXPECT_GE(allocationOf(keyFrame).width, 20);
    EXPECT_EQ(allocationOf(keyFrame).height, 20);
}

TEST_F(GtkViewHostTest, NegativePaddingReachesPastTheLayoutPlace) {
    // The shape is 34 by 20. Padding of 3 inside the button makes it 40 by 26, and the -3 outside
    // takes the same amount off the place it occupies in the row, back to 34 by 20.
    host->setBody([] {
        return hstack({text("before"),
                       button(shape({.fill = Color::black()}).frame(34, 20).padding(3), [] {})
                           .accessibilityLabel("switch")
                           .padding(-3),
                       text("after")},
                      {.spacing = 0});
    });
    showWindow();
    GtkWidget* control = findButton(host->widget(), "switch");
    ASSERT_TRUE(control);
    // The parent stands for the place in the layout, the control for what is drawn and clicked.
    GtkWidget* place = gtk_widget_get_parent(control);
    EXPECT_EQ(allocationOf(place).width, 34);
    EXPECT_EQ(allocationOf(place).height, 20);
    // The button itself, and so its click area, is 3 points larger on every side.
    EXPECT_EQ(allocationOf(control).width, 40);
    EXPECT_EQ(allocationOf(control).height, 26);
    EXPECT_EQ(allocationOf(control).x, allocationOf(place).x - 3);
    // With a spacing of 0 the next text starts 34 after the place begins, so the overhang of 3
    // overlaps the neighbours instead of pushing them away.
    EXPECT_EQ(allocationOf(findLabel(host->widget(), "after")).x, allocationOf(place).x + 34);
}

// Where the first line of `label` has its baseline, in the window's coordinates.
int baselineOf(GtkWidget* label) {
    int x = 0, y = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
    // Pango measures the first line's baseline from the top of the layout in its own units;
    // dividing by PANGO_SCALE gives whole pixels and drops the fraction.
    return y + pango_layout_get_baseline(gtk_label_get_layout(GTK_LABEL(label))) / PANGO_SCALE;
}

TEST_F(GtkViewHostTest, RowsAlignedOnTheFirstBaselineLineUpTextsAndGuides) {
    host->setBody([] {
        // The guide lies 2 above the mark's bottom edge, that is 12 below the top of its 14, and
        // it takes the part that a text's baseline plays in the row.
        View mark = shape({.fill = Color::black()}).frame(14, 14).baselineGuide(2).accessibilityLabel("mark");
        View column =
            vstack({text({.string = "A first line long enough to wrap onto a second and a third one",
                          .font = {12, Weight::regular}}),
                    button(text("Action"), [] {})},
                   {.spacing = 8, .alignment = Alignment::leading()})
                .frame({.maxWidth = infinity, .alignment = Alignment::leading()});
        // Of the 220 in width the mark takes 14 and the spacing 10, which leaves 196 for the
        // column; that is what makes the long text wrap.
        return vstack({hstack({mark, column}, {.spacing = 10, .alignment = Alignment::firstBaseline()}),
                       hstack({text({.string = "Large", .font = {22, Weight::regular}}),
                               text({.string = "small", .font = {11, Weight::regular}}).padding(3)},
                              {.spacing = 6, .alignment = Alignment::firstBaseline()})},
                      {.spacing = 20})
            .frame({.width = 220});
    });
    showWindow();
    GtkWidget* first =
        findLabel(host->widget(), "A first line long enough to wrap onto a second and a third one");
    GtkWidget* mark = testing::findWidget(host->widget(),
                                          [](GtkWidget* w) { return testing::accessibleName(w) == "mark"; });
    ASSERT_TRUE(first && mark);
    // Without a second line the test could not tell alignment on the first baseline from alignment
    // on the last.
    ASSERT_GT(allocationOf(first).height, 25) << "the text wraps";
    const auto box = allocationOf(mark);
    EXPECT_EQ(box.height, 14);
    EXPECT_EQ(box.y + box.height, baselineOf(first) + 2) << "the mark's bottom 2 below the first baseline";

    GtkWidget* large = findLabel(host->widget(), "Large");
    GtkWidget* small = findLabel(host->widget(), "small");
    ASSERT_TRUE(large && small);
    // The fonts are 22 and 11 and the small text has padding of 3 as well, so equal baselines
    // require different tops. The second check rules out a row that merely aligns its children at
    // the top.
    EXPECT_EQ(baselineOf(large), baselineOf(small));
    EXPECT_NE(allocationOf(large).y, allocationOf(small).y);
}

TEST_F(GtkViewHostTest, KeyboardFocusStaysOnTheSameControlAcrossUpdates) {
    int flips = 0;
    // The second button changes its own label when pressed, so after the rebuild the focused
    // control cannot be found again by its text.
    host->setBody([&] {
        return vstack(
            {button(text("First"), [] {}), button(text(flips % 2 ? "Second on" : "Second off"), [&] {
                 ++flips;
                 host->update();
             })});
    });
    showWindow();
    GtkWidget* second = findButton(host->widget(), "Second off");
    ASSERT_TRUE(second);
    gtk_widget_grab_focus(second);
    gtk_button_clicked(GTK_BUTTON(second));
    pump(2);
    // Asked of the window, because the widget that was focused before the click has been replaced
    // by the rebuild.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    ASSERT_TRUE(focus);
    EXPECT_EQ(testing::accessibleName(focus), "Second on");
}

TEST_F(GtkViewHostTest, FollowsTheDesktopColourScheme) {
    const Color adaptive = Color::adaptive(Rgba::rgb(0xFFFFFF), Rgba::rgb(0x000000));
    host->setBody([&] { return text({.string = "x", .color = adaptive}); });
    // The tree that the host shows holds resolved colours: an adaptive colour has become the fixed
    // one for the scheme in force, the first of the pair for light and the second for dark.
    EXPECT_EQ(findText(host->shown(), "x")->color, Color::fixed(Rgba::rgb(0xFFFFFF)));
    // No update is called here; the change of appearance alone has to make the host resolve the
    // colours again.
    appearance.set(ColorScheme::dark, true);
    EXPECT_EQ(findText(host->shown(), "x")->color, Color::fixed(Rgba::rgb(0x000000)));
}

TEST_F(GtkViewHostTest, AnimatedCanvasesTickOnlyWhileShown) {
    int draws = 0;
    // Starts below zero, so the later check also shows that a draw has passed a real elapsed time.
    double lastElapsed = -1;
    host->setBody([&] {
        return canvas({.width = 18, .height = 18, .animates = true, .draw = [&](Painter&, double elapsed) {
                           ++draws;
                           lastElapsed = elapsed;
                       }});
    });
    showWindow();
    pump(60);
    EXPECT_GT(draws, 1) << "the frame clock keeps redrawing it";
    EXPECT_GE(lastElapsed, 0);
    gtk_widget_hide(window);
    // Lets a frame already under way finish before the count is taken; from there on it must not
    // move.
    pump(5);
    const int drawsWhenHidden = draws;
    pump(30);
    EXPECT_EQ(draws, drawsWhenHidden) << "no ticks once it is off screen";
    // Gone altogether: nothing may tick into freed state (the sanitizer build watches this).
    host->setBody([] { return text("gone"); });
    gtk_widget_show_all(window);
    pump(10);
}

// A canvas that says what changed is redrawn only there: one that says nothing changed is drawn when
// it comes on screen and not again, however many frames tick, while its clock keeps running.
TEST_F(GtkViewHostTest, AnAnimatedCanvasIsRedrawnOnlyWhereItSaysItChanged) {
    // One case: the part the canvas reports as changed on each frame, and whether steady redrawing
    // is expected from it.
    struct Row {
        const char* name;
        std::optional<Rect> part;
        bool redrawn;
    };
    for (const auto& row :
         {Row{"nothing changes", std::nullopt, false}, Row{"a corner changes", Rect{0, 0, 4, 4}, true}}) {
        SCOPED_TRACE(row.name);
        int draws = 0, frames = 0;
        bool clockRuns = true;
        Rect seen{};
        host->setBody([&] {
            return canvas({.width = 18,
                           .height = 18,
                           .animates = true,
                           .draw = [&](Painter&, double) { ++draws; },
                           .changes = [&](Rect bounds, double before, double now) -> std::optional<Rect> {
                               ++frames;
                               seen = bounds;
                               clockRuns = clockRuns && now >= before;
                               return row.part;
                           }});
        });
        showWindow();
        // Waits for the conditions and not for a fixed time, as the pace of the frame clock
        // depends on the display.
        ASSERT_TRUE(pumpUntil([&] { return frames >= 3 && draws >= 1; }))
            << "it ticks and is drawn once shown";
        const int drawsBefore = draws, framesBefore = frames;
        // Thirty more frames are counted by calls to changes, which show that the clock ticks even
        // when nothing is drawn. A canvas that reports a part should then have drawn about 30
        // times, with 25 as the floor; one that reports nothing may reach 6 at most.
        ASSERT_TRUE(pumpUntil([&] { return frames >= framesBefore + 30; }));
        // Other tests' windows on the shared display may expose it now and then; a frame-by-frame
        // redraw is thirty.
        if (row.redrawn)
            EXPECT_GE(draws - drawsBefore, 25) << "each frame redraws the part that changed";
        else
            EXPECT_LE(draws - drawsBefore, 6) << "only exposures draw it again";
        // The bounds handed to changes are the canvas's own, starting at 0, 0, and not its place
        // in the window.
        EXPECT_EQ(seen, (Rect{0, 0, 18, 18}));
        EXPECT_TRUE(clockRuns);
        // The body still refers to this round's counters, so the ticking has to stop before they
        // go out of scope; the next round sets its own body before showing the window again.
        gtk_widget_hide(window);
        pump(5);
    }
}

TEST_F(GtkViewHostTest, OutlivesTheWindowItWasShownIn) {
    int count = 0;
    host->setBody([&] { return text("count " + std::to_string(count)); });
    showWindow();
    // GTK destroys a container's children along with it, so the host must keep its widget usable
    // by itself. Clearing the pointer keeps TearDown from destroying the window twice.
    gtk_widget_destroy(window);
    window = nullptr;
    pump(2);
    ++count;
    host->update();
    EXPECT_TRUE(findLabel(host->widget(), "count 1"));
}

// How many pixels of `widget`'s drawing, around a control, are dark.
int darkPixelsAround(GtkWidget* widget) {
    const int width = gtk_widget_get_allocated_width(widget),
              height = gtk_widget_get_allocated_height(widget);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // A new ARGB surface is all zeros, which would count as dark, so it is painted white before
    // the widget draws on it.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing; the bytes can be read directly only after a flush.
    cairo_surface_flush(surface);
    int dark = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so a row starts at y times the stride. A pixel takes 4 bytes, and one
    // colour channel is enough to tell black from white.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (data[y * stride + x * 4 + 1] < 128)
                ++dark;
    cairo_surface_destroy(surface);
    return dark;
}

TEST_F(GtkViewHostTest, FocusRingsShowOnlyOnTheFocusedControlWhileOn) {
    host->setBody([] {
        // The negative padding grows the outline by 3 on every side, so around the button of 60 by
        // 24 it measures 66 by 30 and stays clear of the content.
        auto ring = whenFocused(shape({.kind = ShapeKind::roundedRectangle,
                                       .cornerRadius = 9,
                                       .stroke = Color::black(),
                                       .strokeWidth = 2})
                                    .padding(-3));
        return vstack({button(shape({.fill = Color::white()}).frame(60, 24).overlay(ring), [] {})
                           .accessibilityLabel("one"),
                       button(shape({.fill = Color::white()}).frame(60, 24).overlay(ring), [] {})
                           .accessibilityLabel("two")},
                      {.spacing = 20})
            .padding(10);
    });
    showWindow();
    GtkWidget* one = findButton(host->widget(), "one");
    ASSERT_TRUE(one);
    gtk_widget_grab_focus(one);
    pump();
    // Drawn right away, with no turn of the main loop in which another window could take the focus.
    testing::giveKeyboardFocus(window);
    if (!gtk_widget_has_focus(one))
        GTEST_SKIP() << "the window did not get keyboard focus on this display";

    setFocusRingsShown(gdk_screen_get_default(), false);
    // The buttons consist of white shapes on a white ground and hold no text, so a dark pixel can
    // only come from a ring.
    EXPECT_EQ(darkPixelsAround(host->widget()), 0) << "rings off: none drawn";
    setFocusRingsShown(gdk_screen_get_default(), true);
    const int withRing = darkPixelsAround(host->widget());
    // One ring of 2 points around a 66 by 30 outline, the other control's ring not drawn.
    EXPECT_GT(withRing, 2 * (66 + 30) * 2 - 70);
    // The outline is 2 * (66 + 30) = 192 long and 2 wide, about 384 pixels. The accepted range is
    // 314 to 414: rounded corners shorten the path and smoothed edges shift the count a little,
    // while a second ring would bring it to around 768.
    EXPECT_LT(withRing, 2 * (66 + 30) * 2 + 30);
    // The setting belongs to the screen and not to this host, so it is put back for the tests that
    // follow.
    setFocusRingsShown(gdk_screen_get_default(), false);
}

Transition moving(std::string id, double target, double duration = 1) {
    return {
        .id = std::move(id), .target = target, .position = [target, duration](double from, double elapsed) {
            return elapsed >= duration ? target : from + (target - from) * elapsed / duration;
        }};
}

TEST(Motions, CarryATransitionFromOneTreeToTheNext) {
    Motions motions;
    // A claim stands for a view of the tree being built that asks for its state by id; commit ends
    // that tree. An id not seen before starts at its target, so nothing animates on first
    // appearance.
    auto first = motions.claim(moving("switch", 0));
    EXPECT_EQ(first->position, 0);
    EXPECT_FALSE(first->moving()) << "new on screen: at rest";
    motions.commit();

    auto flipped = motions.claim(moving("switch", 1));
    motions.commit();
    // The same state object is handed back and retargeted, so whoever still holds the first one
    // sees the new motion.
    EXPECT_EQ(flipped, first);
    EXPECT_EQ(flipped->from, 0);
    EXPECT_EQ(flipped->start, -1) << "it starts with its first frame";
    EXPECT_TRUE(flipped->moving());

    // Half-way, as the frames left it; the next tree heads the same way and carries it on.
    flipped->start = 1000;
    // Set by hand in place of the frame clock, so that the expected numbers do not depend on time.
    flipped->position = 0.3;
    auto again = motions.claim(moving("switch", 1));
    motions.commit();
    EXPECT_EQ(again->position, 0.3);
    EXPECT_EQ(again->start, 1000);
    EXPECT_EQ(again->from, 0);

    // Turned back half-way: from where it stands, anew.
    auto back = motions.claim(moving("switch", 0));
    motions.commit();
    // The new path starts at the 0.3 already reached and not at the old end of 1, so the picture
    // does not jump. The start goes back to -1, to be set by the next frame.
    EXPECT_EQ(back->from, 0.3);
    EXPECT_EQ(back->position, 0.3);
    EXPECT_EQ(back->start, -1);
    EXPECT_EQ(back->target, 0);

    // A path that arrives at once (reduce-motion) leaves nothing to move.
    auto atOnce = motions.claim(moving("switch", 1, 0));
    motions.commit();
    // The state stood at 0.3; a duration of 0 gives the target at once, so the claim itself puts
    // the position at 1.
    EXPECT_EQ(atOnce->position, 1);
    EXPECT_FALSE(atOnce->moving());
}

TEST(Motions, ForgetWhatATreeNoLongerHasAndKeepNamesakesApart) {
    Motions motions;
    motions.claim(moving("a", 0));
    motions.commit();
    motions.claim(moving("b", 0));
    motions.commit();
    // Had the state from the first tree been kept, going from 0 to 1 would count as moving. The
    // tree with b alone was committed in between, so a starts over at its new target.
    EXPECT_FALSE(motions.claim(moving("a", 1))->moving()) << "gone from the last tree: new again";
    motions.commit();

    // Two drawings of one switch (a button's looks) share a state; a namesake heading elsewhere has
    // its own.
    auto rest = motions.claim(moving("x", 1));
    auto pressed = motions.claim(moving("x", 1));
    // All three claims fall within one tree, before any commit. The first two agree on id and
    // target and get one state; the third shares the id but heads for 0, so it gets its own and
    // rests there.
    auto other = motions.claim(moving("x", 0));
    EXPECT_EQ(rest, pressed);
    EXPECT_NE(rest, other);
    EXPECT_EQ(other->position, 0);
}

// A screen reader may still hold the elements of a tree drawn anew; asked their states, they say they
// are gone rather than answer nothing.
TEST_F(GtkViewHostTest, ElementsOfATreeDrawnAnewStillAnswerTheirStates) {
    ToggleStyle style = [](const ToggleLook& look) {
        return button(shape({.fill = Color::black()}).frame(34, 20), look.flip);
    };
    host->setBody([&] {
        return vstack({text("Shortcut"),
                       button(text("M"), [] {}).accessibilityLabel("Shortcut").accessibilityValue("Ctrl+M"),
                       button(text("Quit"), [] {}),
                       toggle(
                           "Open at login", true, [](bool) {}, style),
                       textField({.placeholder = "Name"})});
    });
    showWindow();
    // Holds a reference to each accessible object, as a screen reader would, so the objects
    // outlive the widgets they describe.
    std::vector<Ref<AtkObject>> held;
    testing::findWidget(host->widget(), [&](GtkWidget* widget) {
        // The host's own widget stays in place across updates, so it is left out: it must not
        // report itself as gone.
        if (widget != host->widget())
            held.push_back(Ref<AtkObject>::retain(gtk_widget_get_accessible(widget)));
        return false;
    });
    // The five views in the column are the least that must be found; containers and inner widgets
    // add more. Without this check an empty list would let the loop below pass.
    ASSERT_GE(held.size(), 5u);
    host->update();
    for (const auto& accessible : held) {
        // The call returns a reference that belongs to the caller, hence adopt here, whereas the
        // accessible above was borrowed and had to be retained.
        const auto states = Ref<AtkStateSet>::adopt(atk_object_ref_state_set(accessible.get()));
        const char* kind = G_OBJECT_TYPE_NAME(accessible.get());
        ASSERT_TRUE(states) << kind << " answers no state set";
        EXPECT_TRUE(atk_state_set_contains_state(states.get(), ATK_STATE_DEFUNCT)) << kind;
    }
}

} // namespace
} // namespace pelloro
