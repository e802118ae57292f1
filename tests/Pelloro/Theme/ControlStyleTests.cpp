#include "Pelloro/Theme/BareButtonStyle.h"
#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/Easing.h"
#include "Pelloro/Theme/LinkStyle.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Theme/ToggleStyle.h"
#include "Platform/View/ViewQuery.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
// The theme's styles, not the view layer's hooks of the same names.
using pelloro::ButtonStyle;
using pelloro::ToggleStyle;
using Kind = ButtonStyle::Kind;
using Size = ButtonStyle::Size;

class RecordingPainter : public Painter {
public:
    void fill(const Outline& outline, Rgba color) override { fills.push_back({outline, color}); }
    void stroke(const Outline&, Rgba, double, bool) override { ++strokes; }
    std::vector<std::pair<Outline, Rgba>> fills;
    int strokes = 0;
};

Environment environmentFor(ColorScheme scheme, bool enabled = true) {
    Environment environment;
    environment.colorScheme = scheme;
    environment.isEnabled = enabled;
    return environment;
}

// The outermost opacity a look is drawn at (1 when none).
double outerOpacity(const View& look) {
    if (auto modified = look.as<Modified>())
        if (auto opacity = std::get_if<Opacity>(&modified->modifier))
            return opacity->value;
    return 1;
}

struct Ring {
    const Shape* shape = nullptr;
    double outset = 0;
};

// The focus ring inside a look: the stroked shape shown only while focused, and how far it reaches out.
Ring focusRing(const View& look) {
    Ring ring;
    for (auto focused : all<WhenFocused>(look)) {
        auto shapes = all<Shape>(*focused->content);
        auto paddings = allModifiers<Padding>(*focused->content);
        if (shapes.size() == 1)
            ring.shape = shapes[0];
        if (paddings.size() == 1)
            ring.outset = -paddings[0]->insets.top;
    }
    return ring;
}

const Shape* shapeFilledWith(const View& look, const Color& fill) {
    for (auto shape : all<Shape>(look))
        if (shape->fill == fill)
            return shape;
    return nullptr;
}

const Shape* shapeStrokedWith(const View& look, const Color& stroke) {
    for (auto shape : all<Shape>(look))
        if (shape->stroke == stroke)
            return shape;
    return nullptr;
}

struct SizeCase {
    Size size;
    double height;
    double padding;
    double fontSize;
    double radius;
};

const SizeCase sizes[] = {
    {Size::small, 26, 11, 12.5, 6},
    {Size::regular, 30, 14, 13, 8},
    {Size::large, 32, 14, 13, 8},
};

TEST(ButtonStyle, EverySizeKindSchemeAndState) {
    for (const auto& s : sizes)
        for (auto kind : {Kind::primary, Kind::secondary})
            for (auto scheme : {ColorScheme::light, ColorScheme::dark})
                for (bool enabled : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "size " << static_cast<int>(s.size) << " kind " << static_cast<int>(kind)
                                 << " dark " << (scheme == ColorScheme::dark) << " enabled " << enabled);
                    const Palette p(scheme == ColorScheme::dark);
                    const auto colors = ButtonStyle::colors(kind, p);
                    int presses = 0;
                    const View resolved =
                        resolve(button(
                                    text("Send a Test"), [&] { ++presses; }, ButtonStyle{kind, s.size}),
                                environmentFor(scheme, enabled));
                    const auto& node = *resolved.as<Button>();
                    EXPECT_EQ(node.enabled, enabled);

                    for (bool pressed : {false, true}) {
                        SCOPED_TRACE(pressed ? "pressed" : "at rest");
                        const View& look = pressed ? *node.pressedLook : *node.label;
                        auto label = findText(look, "Send a Test");
                        ASSERT_TRUE(label);
                        EXPECT_EQ(label->font, (Font{s.fontSize, Weight::medium}));
                        EXPECT_EQ(label->wraps, false);
                        EXPECT_EQ(label->color, colors.label);

                        auto frames = allModifiers<Frame>(look);
                        ASSERT_EQ(frames.size(), 1u);
                        EXPECT_EQ(frames[0]->height, s.height);
                        EXPECT_FALSE(frames[0]->width) << "the label sets the width";
                        auto paddings = allModifiers<Padding>(look);
                        ASSERT_FALSE(paddings.empty());
                        EXPECT_EQ(paddings[0]->insets, Insets::symmetric(s.padding, 0));

                        auto face = shapeFilledWith(look, colors.fill);
                        ASSERT_TRUE(face);
                        EXPECT_EQ(face->kind, ShapeKind::roundedRectangle);
                        EXPECT_EQ(face->cornerRadius, s.radius);
                        EXPECT_EQ(face->shadow, colors.shadow);

                        auto border = shapeStrokedWith(look, p.secondaryEdge);
                        EXPECT_EQ(border != nullptr, kind == Kind::secondary);
                        if (border) {
                            EXPECT_EQ(border->strokeWidth, 1);
                            EXPECT_EQ(border->cornerRadius, s.radius);
                        }
                        auto tint = shapeFilledWith(look, p.hover);
                        EXPECT_EQ(tint != nullptr, pressed);

                        auto ring = focusRing(look);
                        ASSERT_TRUE(ring.shape);
                        EXPECT_EQ(ring.outset, 3);
                        EXPECT_EQ(ring.shape->stroke, p.primary);
                        EXPECT_EQ(ring.shape->strokeWidth, 2);
                        EXPECT_EQ(ring.shape->cornerRadius, s.radius + 3);

                        EXPECT_EQ(outerOpacity(look), enabled ? 1 : 0.45);
                    }
                    EXPECT_EQ(findButton(resolved, "Send a Test")->press(), enabled);
                    EXPECT_EQ(presses, enabled ? 1 : 0);
                }
}

TEST(ButtonStyle, KindColours) {
    const Palette light(false), dark(true);
    EXPECT_EQ(ButtonStyle::colors(Kind::primary, light).fill, light.primary);
    EXPECT_EQ(ButtonStyle::colors(Kind::primary, light).label, light.onPrimary);
    EXPECT_EQ(ButtonStyle::colors(Kind::primary, light).shadow, (Shadow{Color::black(0.2), 1, 0, 1}));
    EXPECT_FALSE(ButtonStyle::colors(Kind::primary, light).border);
    // A small secondary button: white face (dark: #2A2D32), a hairline edge of #16181B at 0.15
    // (dark: white at 0.12).
    EXPECT_EQ(ButtonStyle::colors(Kind::secondary, light).fill, Color::fixed(Rgba::rgb(0xFFFFFF)));
    EXPECT_EQ(ButtonStyle::colors(Kind::secondary, dark).fill, Color::fixed(Rgba::rgb(0x2A2D32)));
    EXPECT_EQ(ButtonStyle::colors(Kind::secondary, light).border, Color::fixed(Rgba::rgb(0x16181B, 0.15)));
    EXPECT_EQ(ButtonStyle::colors(Kind::secondary, dark).border, Color::fixed(Rgba::rgb(0xFFFFFF, 0.12)));
    EXPECT_EQ(ButtonStyle::colors(Kind::secondary, light).shadow, (Shadow{Color::black(0.04), 1, 0, 1}));
}

TEST(ButtonStyle, DisabledByAnAncestor) {
    const View screen = vstack({button(
                                   text("Turn On"), [] {}, ButtonStyle{Kind::primary, Size::small})})
                            .disabled(true);
    const View resolved = resolve(screen, {});
    ASSERT_TRUE(findButton(resolved, "Turn On"));
    EXPECT_FALSE(findButton(resolved, "Turn On")->enabled());
    EXPECT_EQ(outerOpacity(*findButton(resolved, "Turn On")->node().label), 0.45);
}

TEST(BareButtonStyle, DimsOnlyWhilePressedAndNeverForDisabled) {
    for (bool enabled : {true, false}) {
        const View resolved = resolve(button(
                                          text("x"), [] {}, BareButtonStyle{}),
                                      environmentFor(ColorScheme::light, enabled));
        const auto& node = *resolved.as<Button>();
        EXPECT_EQ(outerOpacity(*node.label), 1);
        EXPECT_EQ(outerOpacity(*node.pressedLook), 0.75);
        EXPECT_TRUE(all<WhenFocused>(*node.label).empty()) << "no ring of its own";
        EXPECT_TRUE(allModifiers<Padding>(*node.label).empty());
    }
}

TEST(LinkStyle, LookInEveryState) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark})
        for (bool enabled : {true, false}) {
            const Palette p(scheme == ColorScheme::dark);
            const View resolved = resolve(button(
                                              text("Choose which mail notifies you"), [] {}, LinkStyle{}),
                                          environmentFor(scheme, enabled));
            const auto& node = *resolved.as<Button>();
            for (bool pressed : {false, true}) {
                const View& look = pressed ? *node.pressedLook : *node.label;
                auto label = findText(look, "Choose which mail notifies you");
                ASSERT_TRUE(label);
                EXPECT_EQ(label->font, (Font{12, Weight::medium}));
                EXPECT_EQ(label->color, p.text);
                EXPECT_EQ(label->underline, p.secondaryEdge);
                // The ring sits outside the dimmed part, so it is never dimmed itself.
                auto modified = look.as<Modified>();
                ASSERT_TRUE(modified);
                auto layer = std::get_if<Layer>(&modified->modifier);
                ASSERT_TRUE(layer && !layer->behind);
                EXPECT_EQ(outerOpacity(*modified->content), pressed ? 0.7 : 1);
                EXPECT_EQ(outerOpacity(look), 1) << "links are not dimmed when disabled";
                auto ring = focusRing(look);
                ASSERT_TRUE(ring.shape);
                EXPECT_EQ(ring.outset, 3);
                EXPECT_EQ(ring.shape->cornerRadius, 6);
            }
        }
}

TEST(ToggleStyle, LookInEveryState) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark})
        for (bool on : {false, true})
            for (bool enabled : {true, false}) {
                SCOPED_TRACE(testing::Message() << "dark " << (scheme == ColorScheme::dark) << " on " << on
                                                << " enabled " << enabled);
                const Palette p(scheme == ColorScheme::dark);
                std::optional<bool> set;
                const View resolved =
                    resolve(toggle(
                                "Open at login", on, [&](bool value) { set = value; }, ToggleStyle{}),
                            environmentFor(scheme, enabled));
                auto found = findToggle(resolved, "Open at login");
                ASSERT_TRUE(found);
                EXPECT_EQ(found->on(), on);
                EXPECT_EQ(found->enabled(), enabled);

                const View& look = *found->node().look;
                EXPECT_TRUE(texts(look).empty()) << "the label is never drawn";
                EXPECT_EQ(outerOpacity(look), enabled ? 1 : 0.45);

                // A 34 by 20 drawing that rests at its state's end.
                auto transitions = all<Transition>(look);
                ASSERT_FALSE(transitions.empty());
                const Transition& face = *transitions[0];
                EXPECT_EQ(face.width, 34);
                EXPECT_EQ(face.height, 20);
                EXPECT_EQ(face.target, on ? 1 : 0);
                EXPECT_EQ(face.position(on ? 0 : 1, 1), face.target);

                RecordingPainter painter;
                face.draw(painter, face.target);
                const Rgba track = (on ? p.primary : p.trackOff).resolve(scheme);
                const Rgba knob = (on ? p.knobOn : p.knobOff).resolve(scheme);
                auto filled = [&](ShapeKind kind, Rgba color) -> const Outline* {
                    for (const auto& [outline, fill] : painter.fills)
                        if (outline.kind == kind && fill == color)
                            return &outline;
                    return nullptr;
                };
                auto trackOutline = filled(ShapeKind::capsule, track);
                ASSERT_TRUE(trackOutline);
                EXPECT_EQ(trackOutline->rect, (Rect{0, 0, 34, 20}));
                // A 16-point knob inset 2, at the trailing end when on, casting a shadow 1 down.
                auto knobOutline = filled(ShapeKind::circle, knob);
                ASSERT_TRUE(knobOutline);
                EXPECT_EQ(knobOutline->rect, (Rect{on ? 16.0 : 2.0, 2, 16, 16}));
                bool shadow = false;
                for (const auto& [outline, fill] : painter.fills)
                    shadow |= outline.kind == ShapeKind::circle &&
                              outline.rect == Rect{knobOutline->rect.x, 3, 16, 16} && fill.red == 0 &&
                              fill.alpha > 0 && fill.alpha < 0.22;
                EXPECT_TRUE(shadow);

                // Ring and click area reach 3 points out while the layout keeps 34 by 20.
                auto paddings = allModifiers<Padding>(look);
                bool out = false, in = false;
                for (auto padding : paddings) {
                    out |= padding->insets == Insets::all(3);
                    in |= padding->insets == Insets::all(-3);
                }
                EXPECT_TRUE(out && in);
                auto ring = focusRing(look);
                ASSERT_TRUE(ring.shape);
                EXPECT_EQ(ring.outset, 0);
                EXPECT_EQ(ring.shape->cornerRadius, 13);

                EXPECT_EQ(found->flip(), enabled);
                EXPECT_EQ(set, enabled ? std::optional<bool>(!on) : std::nullopt);
            }
}

struct MotionCase {
    const char* name;
    double from;
    bool on;
    double elapsed;
    bool reduceMotion;
    double position;
};

TEST(ToggleStyle, SlidesAndCrossFadesOverTime) {
    const double mid = easeOut(0.5);
    const MotionCase cases[] = {
        {"just flipped on", 0, true, 0, false, 0},
        {"half-way on", 0, true, 0.075, false, mid},
        {"arrived on", 0, true, 0.15, false, 1},
        {"long after", 0, true, 3, false, 1},
        {"half-way off", 1, false, 0.075, false, 1 - mid},
        {"arrived off", 1, false, 0.15, false, 0},
        {"turned back from half-way", 0.4, false, 0.075, false, 0.4 - 0.4 * mid},
        {"a clock that ran backwards", 0, true, -1, false, 0},
        {"reduce motion: on at once", 0, true, 0, true, 1},
        {"reduce motion: off at once", 1, false, 0, true, 0},
        {"reduce motion from half-way", 0.4, true, 0.01, true, 1},
        {"a time that is no number", 0, true, std::nan(""), false, 1},
    };
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Palette p(scheme == ColorScheme::dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", dark " << (scheme == ColorScheme::dark));
            const double position = ToggleStyle::position(c.from, c.on, c.elapsed, c.reduceMotion);
            EXPECT_NEAR(position, c.position, 1e-9);
            const auto frame = ToggleStyle::frame(position, p, scheme);
            // The knob slides between 2 and 16 along the track.
            EXPECT_NEAR(frame.knob.x, 2 + 14 * c.position, 1e-9);
            EXPECT_EQ(frame.knob.width, 16);
            const Rgba off = p.trackOff.resolve(scheme), on = p.primary.resolve(scheme);
            const Rgba expected = Rgba::mix(off, on, c.position);
            EXPECT_NEAR(frame.track.red, expected.red, 1e-9);
            EXPECT_NEAR(frame.track.alpha, expected.alpha, 1e-9);
            EXPECT_EQ(frame.knobColor,
                      Rgba::mix(p.knobOff.resolve(scheme), p.knobOn.resolve(scheme), c.position));
        }
        // At the ends the colours are exactly the state's own; half-way they lie between.
        EXPECT_EQ(ToggleStyle::frame(0, p, scheme).track, p.trackOff.resolve(scheme));
        EXPECT_EQ(ToggleStyle::frame(1, p, scheme).track, p.primary.resolve(scheme));
        const auto half = ToggleStyle::frame(0.5, p, scheme);
        EXPECT_NE(half.track, p.trackOff.resolve(scheme));
        EXPECT_NE(half.track, p.primary.resolve(scheme));
    }
    // Arrival is exact, so the renderer knows the motion is over.
    EXPECT_EQ(ToggleStyle::position(0.3, true, 0.15, false), 1.0);
    EXPECT_EQ(ToggleStyle::position(0.7, false, 0.2, false), 0.0);
}

TEST(Rgba, MixCrossFadesPremultiplied) {
    const Rgba white = Rgba::rgb(0xFFFFFF), clear{0, 0, 0, 0};
    EXPECT_EQ(Rgba::mix(white, Rgba::rgb(0x000000), 0.5), (Rgba{0.5, 0.5, 0.5, 1}));
    // Towards clear the colour stays white and only fades: no grey from the clear end's black.
    const Rgba fading = Rgba::mix(white, clear, 0.5);
    EXPECT_DOUBLE_EQ(fading.red, 1);
    EXPECT_DOUBLE_EQ(fading.alpha, 0.5);
    EXPECT_EQ(Rgba::mix(clear, clear, 0.3), clear);
    EXPECT_EQ(Rgba::mix(white, clear, 2), clear) << "beyond the end is the end";
}

} // namespace
} // namespace pelloro
