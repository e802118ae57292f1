/*
 * Builds view trees, expands them against an environment and paints their shapes. The builders and
 * modifiers wrap a node around shared, constant children, so composing a tree copies pointers and
 * leaves its parts as they were. `resolve` then walks the tree from the root, handing each subtree
 * the environment its ancestors made, and returns a new tree in which styles, readers and
 * inherited values have been worked out. `drawShape` reads just the light half of each colour, so
 * it relies on `resolve` having made both halves equal.
 */
#include "Platform/View/View.h"

#include <algorithm>
#include <utility>

namespace pelloro::view {

namespace {

// Joins one lambda per node type into a single callable for `std::visit`. A node type added to
// `Node` without a matching lambda in `resolve` fails to compile.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

std::shared_ptr<const View> share(View view) {
    return std::make_shared<const View>(std::move(view));
}

} // namespace

// 0xFF8000 gives red 1, green 128/255 (about 0.5) and blue 0; bits above the low 24 are masked
// away.
Rgba Rgba::rgb(std::uint32_t rgb, double alpha) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

Rgba Rgba::bytes(int red, int green, int blue, double alpha) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// Each channel is weighted by its own end's alpha and divided by the mixed alpha at the end.
// Halfway from opaque red to clear black, alpha is 0.5 and red is (1 * 1 * 0.5 + 0) / 0.5 = 1: the
// red fades without darkening.
Rgba Rgba::mix(Rgba from, Rgba to, double fraction) {
    const double t = std::clamp(fraction, 0.0, 1.0);
    const double alpha = from.alpha * (1 - t) + to.alpha * t;
    // With nothing visible at this point of the fade, the division below would be by zero.
    if (alpha <= 0)
        return {0, 0, 0, 0};
    auto channel = [&](double a, double b) { return (a * from.alpha * (1 - t) + b * to.alpha * t) / alpha; };
    return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue), alpha};
}

// Scales the alpha already there instead of replacing it: 0.85 with a factor of 0.5 becomes 0.425,
// in both schemes.
Color Color::withOpacity(double factor) const {
    Color result = *this;
    result.light.alpha *= factor;
    result.dark.alpha *= factor;
    return result;
}

void drawShape(Painter& painter, const Shape& shape, Rect bounds) {
    const Outline outline{.kind = shape.kind, .rect = bounds, .cornerRadius = shape.cornerRadius};
    // The shadow is cast by the fill, so a shape that is just stroked gets none. It is painted
    // first, so that the fill covers it.
    if (shape.shadow && shape.fill) {
        // A soft edge of `radius` made of two passes: the shadow's own outline and a fainter one
        // grown by the radius.
        const auto& s = *shape.shadow;
        Outline moved = outline;
        moved.rect.x += s.x;
        moved.rect.y += s.y;
        Rgba color = s.color.light;
        // With a radius of 4 the outer pass reaches 2 points further on every side, so a width of
        // 100 becomes 104. A shadow alpha of 0.2 is split into 0.1 outside and 0.12 inside;
        // painted over one another they come to about 0.21, close to the alpha asked for. A radius
        // of 0 leaves one hard-edged pass at full alpha.
        if (s.radius > 0) {
            Outline grown = moved;
            grown.rect = moved.rect.insetBy(-s.radius / 2);
            grown.cornerRadius += s.radius / 2;
            Rgba faint = color;
            faint.alpha *= 0.5;
            painter.fill(grown, faint);
            color.alpha *= 0.6;
        }
        painter.fill(moved, color);
    }
    if (shape.fill)
        painter.fill(outline, shape.fill->light);
    if (shape.stroke && shape.strokeWidth > 0) {
        // Inside the outline: the line's centre runs half a width in.
        Outline inside = outline;
        // The painter centres a stroke on its outline. For a width of 2 in 100 by 40 the line runs
        // along 98 by 38, so its outer edge meets the bounds. The corner radius shrinks by the
        // same half width to stay parallel, stopping at 0.
        inside.rect = bounds.insetBy(shape.strokeWidth / 2);
        inside.cornerRadius = std::max(0.0, shape.cornerRadius - shape.strokeWidth / 2);
        painter.stroke(inside, shape.stroke->light, shape.strokeWidth, false);
    }
}

// The new modifier becomes the outermost node, so `resolve` meets the last call first. In
// `v.foreground(a).foreground(b)`, `b` is set first and `a` then replaces it for `v`: the
// innermost wins.
View View::modified(Modifier modifier) const {
    return View(Modified{share(*this), std::move(modifier)});
}

// The layer hangs beside the content, not inside it: changes made to the content before this call
// don't reach the layer, while those wrapped around the result reach both.
View View::background(View layer, Alignment alignment) const {
    return modified(Layer{share(std::move(layer)), true, alignment});
}

View View::overlay(View layer, Alignment alignment) const {
    return modified(Layer{share(std::move(layer)), false, alignment});
}

View View::disabled(bool disabled) const {
    // Like an ancestor's: disabling is sticky, `disabled(false)` never enables what an ancestor disabled.
    if (!disabled)
        return *this;
    return environment([](Environment& environment) { environment.isEnabled = false; });
}

View View::font(Font font) const {
    return environment([font](Environment& environment) { environment.font = font; });
}

View View::colorScheme(ColorScheme scheme) const {
    return environment([scheme](Environment& environment) { environment.colorScheme = scheme; });
}

// Sets one field and leaves the others absent. Chaining a label and a value nests two
// `Accessibility` modifiers; they are not merged here.
View View::accessibilityLabel(std::string label) const {
    return modified(Accessibility{.label = std::move(label)});
}

View View::accessibilityValue(std::string value) const {
    return modified(Accessibility{.value = std::move(value)});
}

View View::accessibilityHint(std::string hint) const {
    return modified(Accessibility{.hint = std::move(hint)});
}

View View::accessibilityHidden() const {
    return modified(Accessibility{.hidden = true});
}

View View::accessibilityCombine() const {
    return modified(Accessibility{.combine = true});
}

View vstack(std::vector<View> children, StackOptions options) {
    return View(Stack{StackAxis::vertical, options.spacing, options.alignment, std::move(children)});
}

View hstack(std::vector<View> children, StackOptions options) {
    return View(Stack{StackAxis::horizontal, options.spacing, options.alignment, std::move(children)});
}

View zstack(std::vector<View> children, Alignment alignment) {
    return View(Stack{StackAxis::layered, 0, alignment, std::move(children)});
}

View button(View label, std::function<void()> action, ButtonStyle style, ButtonKey key) {
    return View(Button{.label = share(std::move(label)),
                       .action = std::move(action),
                       .style = std::move(style),
                       .key = key});
}

// `hovers` makes `resolve` ask the style for a third look; the button has no key.
View hoverButton(View label, std::function<void()> action, ButtonStyle style) {
    return View(Button{.label = share(std::move(label)),
                       .action = std::move(action),
                       .style = std::move(style),
                       .hovers = true});
}

View toggle(std::string label, bool on, std::function<void(bool)> set, ToggleStyle style) {
    return View(
        Toggle{.label = std::move(label), .on = on, .set = std::move(set), .style = std::move(style)});
}

View textField(TextField field) {
    return View(std::move(field));
}

View canvas(Canvas canvas) {
    return View(std::move(canvas));
}

View transition(Transition transition) {
    return View(std::move(transition));
}

View whenFocused(View content) {
    return View(WhenFocused{share(std::move(content))});
}

// The body is not called here but each time the tree is resolved, so what it captures must stay
// valid until then.
View reader(std::function<View(const Environment&)> body) {
    return View(Reader{std::move(body)});
}

// Give this the tree as built, not an earlier result: buttons and toggles lose their style on the
// way, so a second pass would replace the pressed look with the resting one and draw a toggle as a
// plain button.
View resolve(const View& view, const Environment& environment) {
    const auto scheme = environment.colorScheme;
    // An absent colour stays absent, so "no fill" is not turned into a colour.
    auto fix = [scheme](const std::optional<Color>& color) -> std::optional<Color> {
        if (!color)
            return std::nullopt;
        return color->resolved(scheme);
    };
    return std::visit(
        Overloaded{
            [&](const Empty&) { return View(); },
            [&](const Stack& stack) {
                Stack result{stack.axis, stack.spacing, stack.alignment, {}};
                result.children.reserve(stack.children.size());
                for (const auto& child : stack.children)
                    result.children.push_back(resolve(child, environment));
                return View(std::move(result));
            },
            [&](const Text& text) {
                Text result = text;
                result.color = text.color.value_or(environment.foreground).resolved(scheme);
                result.underline = fix(text.underline ? text.underline : environment.underline);
                // The environment's font is taken whole, weight included: a bold font of size 0
                // under the default environment becomes 13 regular.
                if (text.font.size <= 0)
                    result.font = environment.font;
                result.wraps = text.wraps.value_or(environment.textWraps);
                return View(std::move(result));
            },
            [&](const Symbol& symbol) {
                Symbol result = symbol;
                if (symbol.font.size <= 0)
                    result.font = environment.font;
                result.color = symbol.color.value_or(environment.foreground).resolved(scheme);
                result.glyphColor = fix(symbol.glyphColor);
                return View(std::move(result));
            },
            [&](const Image& image) { return View(image); },
            [&](const Shape& shape) {
                Shape result = shape;
                result.fill = fix(shape.fill);
                result.stroke = fix(shape.stroke);
                if (shape.shadow)
                    result.shadow->color = shape.shadow->color.resolved(scheme);
                return View(std::move(result));
            },
            [&](const Spacer& spacer) { return View(spacer); },
            [&](const Button& button) {
                // The style receives the label unresolved and its answer is resolved afterwards,
                // so a foreground or font it wraps around the label still reaches the texts
                // inside. `ButtonLook` holds references, good just for the duration of the style's
                // call.
                auto look = [&](bool pressed, bool hovered) {
                    if (!button.style)
                        return resolve(*button.label, environment);
                    return resolve(button.style(ButtonLook{*button.label, pressed, environment, hovered}),
                                   environment);
                };
                // Filled field by field rather than copied, so that `style` stays empty now that
                // the looks are drawn. Pressed and hovered are not asked for together.
                Button result;
                result.label = share(look(false, false));
                result.pressedLook = share(look(true, false));
                result.hovers = button.hovers;
                if (button.hovers)
                    result.hoverLook = share(look(false, true));
                result.action = button.action;
                result.help = button.help;
                result.key = button.key;
                result.enabled = environment.isEnabled;
                return View(std::move(result));
            },
            [&](const Toggle& toggle) {
                Toggle result = toggle;
                // Captures by value, because the drawn control keeps it after this visit ends.
                // `on` is the state the tree was built with: a toggle built off calls `set(true)`
                // on every flip until a rebuilt tree carries the new state.
                auto flip = [set = toggle.set, on = toggle.on] {
                    if (set)
                        set(!on);
                };
                // Without a style the toggle is drawn as a plain button showing its label.
                View drawn = toggle.style
                                 ? toggle.style(ToggleLook{toggle.label, toggle.on, flip, environment})
                                 : View(button(text(toggle.label), flip));
                result.look = share(resolve(drawn, environment));
                result.style = nullptr;
                result.enabled = environment.isEnabled;
                return View(std::move(result));
            },
            [&](const TextField& field) {
                TextField result = field;
                result.enabled = environment.isEnabled;
                return View(std::move(result));
            },
            [&](const Canvas& canvas) { return View(canvas); },
            [&](const Transition& transition) { return View(transition); },
            [&](const WhenFocused& focused) {
                return View(WhenFocused{share(resolve(*focused.content, environment))});
            },
            [&](const Reader& reader) { return resolve(reader.body(environment), environment); },
            [&](const Modified& modified) {
                // Environment changes and foregrounds are used up here and leave no node in the
                // result. They alter a copy, so siblings keep the environment they had.
                if (auto change = std::get_if<EnvironmentChange>(&modified.modifier)) {
                    Environment inner = environment;
                    change->change(inner);
                    return resolve(*modified.content, inner);
                }
                if (auto foreground = std::get_if<Foreground>(&modified.modifier)) {
                    Environment inner = environment;
                    inner.foreground = foreground->color;
                    return resolve(*modified.content, inner);
                }
                // The tree is constant, so the layer's view is replaced in a copy of the modifier.
                // It is resolved in the environment outside the content: in
                // `v.colorScheme(dark).background(b)`, `b` keeps the surrounding scheme.
                Modifier modifier = modified.modifier;
                if (auto layer = std::get_if<Layer>(&modifier))
                    layer->view = share(resolve(*layer->view, environment));
                return View(Modified{share(resolve(*modified.content, environment)), std::move(modifier)});
            },
        },
        view.node());
}

} // namespace pelloro::view
