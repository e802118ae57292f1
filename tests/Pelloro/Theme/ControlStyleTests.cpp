#include "Pelloro/Theme/BareButtonStyle.h"
#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/Easing.h"
#include "Pelloro/Theme/FocusRing.h"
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
    void fillGradient(const Rect&, const std::vector<GradientStop>&, Blend) override {}
    Rect bounds() const override { return {}; }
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

const Size sizes[] = {Size::small, Size::regular, Size::large};

TEST(ButtonStyle, SizesGrowTogetherAndKeepTheirFacesRounded) {
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(static_cast<int>(sizes[i]));
        const auto m = ButtonStyle::metrics(sizes[i]);
        EXPECT_GT(m.height, m.fontSize) << "the label fits in one line";
        EXPECT_GT(m.horizontalPadding, 0);
        EXPECT_GT(m.cornerRadius, 0);
        EXPECT_LT(2 * m.cornerRadius, m.height) << "a rounded rectangle, not a capsule";
        if (i == 0)
            continue;
        const auto smaller = ButtonStyle::metrics(sizes[i - 1]);
        EXPECT_GT(m.height, smaller.height);
        EXPECT_GE(m.fontSize, smaller.fontSize);
        EXPECT_GE(m.horizontalPadding, smaller.horizontalPadding);
        EXPECT_GE(m.cornerRadius, smaller.cornerRadius);
    }
}

TEST(ButtonStyle, EverySizeKindSchemeAndState) {
    for (const auto size : sizes)
        for (auto kind : {Kind::primary, Kind::secondary})
            for (auto scheme : {ColorScheme::light, ColorScheme::dark})
                for (bool enabled : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "size " << static_cast<int>(size) << " kind " << static_cast<int>(kind)
                                 << " dark " << (scheme == ColorScheme::dark) << " enabled " << enabled);
                    const Palette p(scheme == ColorScheme::dark);
                    const auto colors = ButtonStyle::colors(kind, p);
                    const auto m = ButtonStyle::metrics(size);
                    int presses = 0;
                    const View resolved =
                        resolve(button(
                                    text("Send a Test"), [&] { ++presses; }, ButtonStyle{kind, size}),
                                environmentFor(scheme, enabled));
                    const auto& node = *resolved.as<Button>();
                    EXPECT_EQ(node.enabled, enabled);

                    for (bool pressed : {false, true}) {
                        SCOPED_TRACE(pressed ? "pressed" : "at rest");
                        const View& look = pressed ? *node.pressedLook : *node.label;
                        auto label = findText(look, "Send a Test");
                        ASSERT_TRUE(label);
                        EXPECT_EQ(label->font, (Font{m.fontSize, Weight::medium}));
                        EXPECT_EQ(label->wraps, false);
                        EXPECT_EQ(label->color, colors.label);

                        auto frames = allModifiers<Frame>(look);
                        ASSERT_EQ(frames.size(), 1u);
                        EXPECT_EQ(frames[0]->height, m.height);
                        EXPECT_FALSE(frames[0]->width) << "the label sets the width";
                        auto paddings = allModifiers<Padding>(look);
                        ASSERT_FALSE(paddings.empty());
                        EXPECT_EQ(paddings[0]->insets, Insets::symmetric(m.horizontalPadding, 0));

                        auto face = shapeFilledWith(look, colors.fill);
                        ASSERT_TRUE(face);
                        EXPECT_EQ(face->kind, ShapeKind::roundedRectangle);
                        EXPECT_EQ(face->cornerRadius, m.cornerRadius);
                        EXPECT_EQ(face->shadow, colors.shadow);

                        auto border = shapeStrokedWith(look, p.secondaryEdge);
                        EXPECT_EQ(border != nullptr, kind == Kind::secondary);
                        if (border) {
                            EXPECT_EQ(border->strokeWidth, 1) << "a hairline";
                            EXPECT_EQ(border->cornerRadius, m.cornerRadius);
                        }
                        auto tint = shapeFilledWith(look, p.hover);
                        EXPECT_EQ(tint != nullptr, pressed);

                        auto ring = focusRing(look);
                        ASSERT_TRUE(ring.shape);
                        // The face's outline grown by the outset.
                        EXPECT_EQ(ring.outset, ButtonStyle::focusOutset);
                        EXPECT_EQ(ring.shape->stroke, p.primary);
                        EXPECT_EQ(ring.shape->strokeWidth, FocusRing::lineWidth);
                        EXPECT_EQ(ring.shape->cornerRadius, m.cornerRadius + ButtonStyle::focusOutset);

                        EXPECT_EQ(outerOpacity(look), enabled ? 1 : ButtonStyle::disabledOpacity);
                    }
                    EXPECT_EQ(findButton(resolved, "Send a Test")->press(), enabled);
                    EXPECT_EQ(presses, enabled ? 1 : 0);
                }
}

TEST(ButtonStyle, KindsTakeTheirColoursFromThePalette) {
    for (const bool dark : {false, true}) {
        const Palette p(dark);
        const auto primary = ButtonStyle::colors(Kind::primary, p);
        EXPECT_EQ(primary.fill, p.primary);
        EXPECT_EQ(primary.label, p.onPrimary);
        EXPECT_FALSE(primary.border);
        const auto secondary = ButtonStyle::colors(Kind::secondary, p);
        EXPECT_EQ(secondary.fill, p.secondaryFill);
        EXPECT_EQ(secondary.label, p.text);
        EXPECT_EQ(secondary.border, p.secondaryEdge);
        // Both cast a shadow downwards; the filled primary a stronger one.
        for (const auto& shadow : {primary.shadow, secondary.shadow})
            EXPECT_GT(shadow.y, 0);
        EXPECT_GT(primary.shadow.color.light.alpha, secondary.shadow.color.light.alpha);
    }
}

TEST(ButtonStyle, DisabledByAnAncestor) {
    const View screen = vstack({button(
                                   text("Turn On"), [] {}, ButtonStyle{Kind::primary, Size::small})})
                            .disabled(true);
    const View resolved = resolve(screen, {});
    ASSERT_TRUE(findButton(resolved, "Turn On"));
    EXPECT_FALSE(findButton(resolved, "Turn On")->enabled());
    EXPECT_EQ(outerOpacity(*findButton(resolved, "Turn On")->node().label), ButtonStyle::disabledOpacity);
}

TEST(BareButtonStyle, DimsOnlyWhilePressedAndNeverForDisabled) {
    for (bool enabled : {true, false}) {
        const View resolved = resolve(button(
                                          text("x"), [] {}, BareButtonStyle{}),
                                      environmentFor(ColorScheme::light, enabled));
        const auto& node = *resolved.as<Button>();
        EXPECT_EQ(outerOpacity(*node.label), 1);
        EXPECT_EQ(outerOpacity(*node.pressedLook), BareButtonStyle::pressedOpacity);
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
                EXPECT_EQ(label->font, (Font{LinkStyle::fontSize, Weight::medium}));
                EXPECT_EQ(label->color, p.text);
                EXPECT_EQ(label->underline, p.secondaryEdge);
                // The ring sits outside the dimmed part, so it is never dimmed itself.
                auto modified = look.as<Modified>();
                ASSERT_TRUE(modified);
                auto layer = std::get_if<Layer>(&modified->modifier);
                ASSERT_TRUE(layer && !layer->behind);
                EXPECT_EQ(outerOpacity(*modified->content), pressed ? LinkStyle::pressedOpacity : 1);
                EXPECT_EQ(outerOpacity(look), 1) << "links are not dimmed when disabled";
                // A rounded outline grown out from the text.
                auto ring = focusRing(look);
                ASSERT_TRUE(ring.shape);
                EXPECT_GT(ring.outset, 0);
                EXPECT_EQ(ring.shape->kind, ShapeKind::roundedRectangle);
                EXPECT_GT(ring.shape->cornerRadius, ring.outset);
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
                EXPECT_EQ(outerOpacity(look), enabled ? 1 : ToggleStyle::disabledOpacity);

                // A width by height drawing that rests at its state's end.
                auto transitions = all<Transition>(look);
                ASSERT_FALSE(transitions.empty());
                const Transition& face = *transitions[0];
                EXPECT_EQ(face.width, ToggleStyle::width);
                EXPECT_EQ(face.height, ToggleStyle::height);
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
                EXPECT_EQ(trackOutline->rect, (Rect{0, 0, ToggleStyle::width, ToggleStyle::height}));
                // A round knob inset on every side, at the trailing end when on, casting a faint
                // shadow just below it.
                const double inset = ToggleStyle::knobInset, knobSize = ToggleStyle::height - 2 * inset;
                auto knobOutline = filled(ShapeKind::circle, knob);
                ASSERT_TRUE(knobOutline);
                EXPECT_EQ(knobOutline->rect, (Rect{on ? ToggleStyle::width - knobSize - inset : inset, inset,
                                                   knobSize, knobSize}));
                bool shadow = false;
                for (const auto& [outline, fill] : painter.fills)
                    shadow |= outline.kind == ShapeKind::circle && outline.rect.x == knobOutline->rect.x &&
                              outline.rect.y > knobOutline->rect.y && outline.rect.width == knobSize &&
                              fill.red == 0 && fill.alpha > 0 && fill.alpha < 0.5;
                EXPECT_TRUE(shadow);

                // Ring and click area reach the margin out while the layout keeps width by height.
                auto paddings = allModifiers<Padding>(look);
                bool out = false, in = false;
                for (auto padding : paddings) {
                    out |= padding->insets == Insets::all(ToggleStyle::margin);
                    in |= padding->insets == Insets::all(-ToggleStyle::margin);
                }
                EXPECT_TRUE(out && in);
                // The ring follows the track's capsule grown by the margin.
                auto ring = focusRing(look);
                ASSERT_TRUE(ring.shape);
                EXPECT_EQ(ring.outset, 0);
                EXPECT_EQ(ring.shape->cornerRadius, ToggleStyle::height / 2 + ToggleStyle::margin);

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
    const double half = ToggleStyle::duration / 2, whole = ToggleStyle::duration;
    const MotionCase cases[] = {
        {"just flipped on", 0, true, 0, false, 0},
        {"half-way on", 0, true, half, false, mid},
        {"arrived on", 0, true, whole, false, 1},
        {"long after", 0, true, 20 * whole, false, 1},
        {"half-way off", 1, false, half, false, 1 - mid},
        {"arrived off", 1, false, whole, false, 0},
        {"turned back from half-way", 0.4, false, half, false, 0.4 - 0.4 * mid},
        {"a clock that ran backwards", 0, true, -1, false, 0},
        {"reduce motion: on at once", 0, true, 0, true, 1},
        {"reduce motion: off at once", 1, false, 0, true, 0},
        {"reduce motion from half-way", 0.4, true, half / 10, true, 1},
        {"a time that is no number", 0, true, std::nan(""), false, 1},
    };
    const double inset = ToggleStyle::knobInset, travel = ToggleStyle::width - ToggleStyle::height;
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Palette p(scheme == ColorScheme::dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", dark " << (scheme == ColorScheme::dark));
            const double position = ToggleStyle::position(c.from, c.on, c.elapsed, c.reduceMotion);
            EXPECT_NEAR(position, c.position, 1e-9);
            const auto frame = ToggleStyle::frame(position, p, scheme);
            // The knob slides from one end of the track to the other.
            EXPECT_NEAR(frame.knob.x, inset + travel * c.position, 1e-9);
            EXPECT_EQ(frame.knob.width, ToggleStyle::height - 2 * inset);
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
        const auto halfWay = ToggleStyle::frame(0.5, p, scheme);
        EXPECT_NE(halfWay.track, p.trackOff.resolve(scheme));
        EXPECT_NE(halfWay.track, p.primary.resolve(scheme));
    }
    // Arrival is exact, so the renderer knows the motion is over.
    EXPECT_EQ(ToggleStyle::position(0.3, true, whole, false), 1.0);
    EXPECT_EQ(ToggleStyle::position(0.7, false, 1.5 * whole, false), 0.0);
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
