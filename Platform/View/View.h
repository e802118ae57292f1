// The plain values every screen is made of.
//
// A screen is a function that returns a `View`: a tree of stacks, texts, symbols, buttons, toggles and
// shapes, wrapped in modifiers (padding, frame, background, overlay, opacity, accessibility). A tree is
// an immutable value; copying a `View` shares its nodes. Pieces that depend on their surroundings (the
// palette, whether controls are enabled, the colour scheme) are `Reader`s, expanded against an
// `Environment` by `resolve`; the result holds only fixed colours and ready button looks, and is what
// the GTK renderer (Platform/Linux) draws and what tests read (Platform/ViewQuery.h).
//
//   View screen = vstack({text({.string = "Hello", .font = {20, Weight::semibold}}),
//                         button(text({.string = "Go"}), [] { go(); })},
//                        {.spacing = 8});
//
// There is no layout engine here: the renderer maps stacks, frames and paddings onto GTK's boxes.
// Sizes are in points, which the renderer draws as pixels. Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace pelloro::view {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

enum class ColorScheme { light, dark };

// One colour in sRGB, components 0 to 1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // From 0xRRGGBB in the low 24 bits.
    static Rgba rgb(std::uint32_t rgb, double alpha = 1);
    static Rgba bytes(int red, int green, int blue, double alpha = 1);
    // The cross-fade from `from` (`fraction` 0) to `to` (1), mixed premultiplied so that a translucent
    // end lends the other no colour of its own.
    static Rgba mix(Rgba from, Rgba to, double fraction);
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour as views hold it: one value for each colour scheme. A fixed colour holds the same value
// twice; an adaptive one follows the scheme it is drawn in.
struct Color {
    Rgba light{};
    Rgba dark{};

    static Color fixed(Rgba rgba) { return {rgba, rgba}; }
    static Color adaptive(Rgba light, Rgba dark) { return {light, dark}; }
    static Color clear() { return fixed({0, 0, 0, 0}); }
    static Color black(double alpha = 1) { return fixed({0, 0, 0, alpha}); }
    static Color white(double alpha = 1) { return fixed({1, 1, 1, alpha}); }

    Rgba resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    // The fixed colour this one is in `scheme`.
    Color resolved(ColorScheme scheme) const { return fixed(resolve(scheme)); }
    bool isFixed() const { return light == dark; }
    Color withOpacity(double factor) const;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class Weight { regular, medium, semibold, bold };

// A size of 0 takes the environment's font.
struct Font {
    double size = 0;
    Weight weight = Weight::regular;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class HAlign { leading, center, trailing };
enum class VAlign { top, center, bottom, firstBaseline };

struct Alignment {
    HAlign horizontal = HAlign::center;
    VAlign vertical = VAlign::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HAlign::leading, VAlign::center}; }
    static constexpr Alignment trailing() { return {HAlign::trailing, VAlign::center}; }
    static constexpr Alignment top() { return {HAlign::center, VAlign::top}; }
    static constexpr Alignment topLeading() { return {HAlign::leading, VAlign::top}; }
    static constexpr Alignment firstBaseline() { return {HAlign::center, VAlign::firstBaseline}; }
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

struct Insets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static constexpr Insets all(double v) { return {v, v, v, v}; }
    static constexpr Insets symmetric(double horizontal, double vertical) {
        return {vertical, horizontal, vertical, horizontal};
    }
    friend bool operator==(const Insets&, const Insets&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rect insetBy(double amount) const {
        return {x + amount, y + amount, width - 2 * amount, height - 2 * amount};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class ShapeKind { rectangle, roundedRectangle, capsule, circle };

// The outline of a shape within a rectangle, as the painter draws it.
struct Outline {
    ShapeKind kind = ShapeKind::rectangle;
    Rect rect{};
    double cornerRadius = 0;
    // The part of the outline that is drawn, as fractions of its length, starting from the rightmost
    // point and running clockwise on screen (used for circles).
    double trimFrom = 0;
    double trimTo = 1;
    // Turned about the rectangle's centre, clockwise on screen, in radians.
    double rotation = 0;
};

// One colour of a gradient, at `location` from 0 (its start) to 1 (its end).
struct GradientStop {
    double location = 0;
    Rgba color{};
};

// How a fill meets what lies under it: painted over it, or added to it (each component of its colour,
// weighted by its alpha, added to the one below: a light band that brightens what it crosses).
enum class Blend { over, add };

// Draws into a canvas; the renderer provides one backed by cairo, tests a recording one.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void fill(const Outline& outline, Rgba color) = 0;
    // The stroke is centred on the outline.
    virtual void stroke(const Outline& outline, Rgba color, double lineWidth, bool roundCaps) = 0;
    // Fills `rect` with a gradient that runs from its left edge (location 0) to its right edge (1).
    virtual void fillGradient(const Rect& rect, const std::vector<GradientStop>& stops, Blend blend) = 0;
    // The canvas being drawn, from (0, 0): what a canvas that takes all the room offered measures.
    virtual Rect bounds() const = 0;
};

class View;
class Environment;

struct Shadow {
    Color color = Color::black(0.2);
    double radius = 1;
    double x = 0;
    double y = 1;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// --- Nodes ----------------------------------------------------------------------------------------

struct Empty {};

enum class StackAxis { vertical, horizontal, layered };

// Vertical: children top to bottom, placed across by the alignment's horizontal part.
// Horizontal: leading to trailing, placed by its vertical part. Layered: on top of each other, the
// last on top, each placed by the alignment; as large as the largest child.
struct Stack {
    StackAxis axis = StackAxis::vertical;
    double spacing = 0;
    Alignment alignment{};
    std::vector<View> children{};
};

enum class TextAlign { leading, center };

struct Text {
    std::string string{};
    Font font{};
    // Absent: the environment's foreground colour.
    std::optional<Color> color{};
    // Extra space between letters, in points.
    double tracking = 0;
    // False: one line at its full width, never wrapped or truncated. Absent: as the environment says.
    std::optional<bool> wraps{};
    TextAlign align = TextAlign::leading;
    bool selectable = false;
    // Absent: as the environment says.
    std::optional<Color> underline{};
};

// A named symbol image (the renderer maps names to icons).
struct Symbol {
    std::string name{};
    Font font{};
    std::optional<Color> color{};
    // For two-colour symbols: the colour of the glyph drawn inside the filled shape.
    std::optional<Color> glyphColor{};
};

// A named full-colour picture from the desktop's icon theme (an app's icon, a folder's), drawn
// `size` points square; the square stays empty when the theme has no such picture.
struct Image {
    std::string name{};
    double size = 0;
};

// Fills the space it is offered.
struct Shape {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;
    std::optional<Color> fill{};
    // Stroked along the inside of the outline.
    std::optional<Color> stroke{};
    double strokeWidth = 1;
    std::optional<Shadow> shadow{};
};

// Paints a resolved shape filling `bounds`: its shadow, fill and inside stroke.
void drawShape(Painter& painter, const Shape& shape, Rect bounds);

// Takes the free space along its stack's axis.
struct Spacer {
    double minLength = 0;
};

// What a button style draws for one state of the button.
struct ButtonLook {
    const View& label;
    bool pressed{};
    const Environment& environment;
    // The pointer is over the button; asked only of buttons made with `hoverButton`.
    bool hovered{};
};
using ButtonStyle = std::function<View(const ButtonLook&)>;

// The key that presses a button from anywhere in its window, unless the control with the keyboard
// focus takes that key itself: Return for the window's default action, Escape for its cancel action.
// A disabled button ignores its key.
enum class ButtonKey { none, defaultAction, cancelAction };

struct Button {
    std::shared_ptr<const View> label{};
    std::function<void()> action{};
    // Absent: the label as it is.
    ButtonStyle style{};
    std::string help{};
    ButtonKey key = ButtonKey::none;
    // The style draws the pointer over the button too.
    bool hovers = false;
    // Filled by `resolve`: the looks while pressed and while the pointer is over it (for a button that
    // `hovers`), and whether the button responds.
    std::shared_ptr<const View> pressedLook{};
    std::shared_ptr<const View> hoverLook{};
    bool enabled = true;
};

struct ToggleLook {
    std::string label{};
    bool on{};
    std::function<void()> flip{};
    const Environment& environment;
};
using ToggleStyle = std::function<View(const ToggleLook&)>;

// An on/off control; assistive technologies see a toggle with `label`, whatever the style draws.
struct Toggle {
    std::string label{};
    bool on = false;
    std::function<void(bool)> set{};
    ToggleStyle style{};
    // Filled by `resolve`: the style's drawing.
    std::shared_ptr<const View> look{};
    bool enabled = true;
};

// A field the user types text into; `changed` follows every edit. The tree holds the text it was
// built with: typing does not rebuild it, so the field keeps its cursor.
struct TextField {
    std::string text{};
    std::string placeholder{};
    std::function<void(std::string)> changed{};
    // Several lines, wrapped, at least this tall; 0: one line.
    double minHeight = 0;
    // Filled by `resolve`.
    bool enabled = true;
};

// Custom drawing in a fixed size, or in all the room offered along a side given as `infinity` (the
// drawing reads the size from `Painter::bounds`); when `animates`, redrawn every frame with the
// seconds since it came on screen.
struct Canvas {
    double width = 0;
    double height = 0;
    bool animates = false;
    std::function<void(Painter&, double elapsed)> draw{};
    // For a drawing that animates: the part of `bounds` whose picture at `now` seconds can differ from
    // the one at `before`, none when nothing does. Only that part is redrawn; without it, all of it,
    // every frame. A large canvas redrawn whole each frame keeps the main thread and the display
    // server busy while the page behind it loads.
    std::function<std::optional<Rect>(Rect bounds, double before, double now)> changes{};
};

// Custom drawing of something that moves between two resting states, 0 and 1 (a switch's off and
// on), when the state it shows changes. The renderer draws it at `position(from, elapsed)` on every
// frame after it set out from where it stood, until that answers `target`. The drawing with the same
// `id` in the next tree of the same place carries the motion on from where it stands, so a rebuild
// in the middle neither restarts nor ends it; one new to the place rests at its target.
struct Transition {
    std::string id{};
    double target = 0;
    double width = 0;
    double height = 0;
    // Where the drawing stands `elapsed` seconds after it set out from `from` towards `target`; a pure
    // function that answers exactly `target` once it has arrived.
    std::function<double(double from, double elapsed)> position{};
    std::function<void(Painter&, double position)> draw{};
};

// Shown only while the control that contains it has keyboard focus and focus rings are on.
struct WhenFocused {
    std::shared_ptr<const View> content{};
};

// Built from the environment when the tree is resolved.
struct Reader {
    std::function<View(const Environment&)> body{};
};

// --- Modifiers ------------------------------------------------------------------------------------

// Negative amounts let the content reach beyond its place in the layout.
struct Padding {
    Insets insets{};
};

// Sizes the content's place: fixed sizes, or bounds (`infinity` as a maximum takes all it is offered),
// the content placed within by `alignment`.
struct Frame {
    std::optional<double> width{};
    std::optional<double> height{};
    std::optional<double> minWidth{};
    std::optional<double> maxWidth{};
    std::optional<double> minHeight{};
    std::optional<double> maxHeight{};
    Alignment alignment{};
};

// A view drawn behind or over the content, in the content's frame.
struct Layer {
    std::shared_ptr<const View> view{};
    bool behind = true;
    Alignment alignment{};
};

struct Opacity {
    double value = 1;
};

// The foreground colour that texts and symbols without their own take.
struct Foreground {
    Color color{};
};

struct Clip {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;
};

// What assistive technologies say about the control (or element) inside: its name, its current value
// and a hint on how to use it.
struct Accessibility {
    std::optional<std::string> label{};
    std::optional<std::string> value{};
    std::optional<std::string> hint{};
    bool hidden = false;
    // The children form one element whose label joins theirs.
    bool combine = false;
};

struct Help {
    std::string text{};
};

// Where the content's first text baseline is taken to lie when a stack aligns its children on it:
// `aboveBottom` points above its bottom edge (an icon sitting a little below the line of text beside it).
struct BaselineGuide {
    double aboveBottom = 0;
};

struct EnvironmentChange {
    std::function<void(Environment&)> change{};
};

using Modifier = std::variant<Padding, Frame, Layer, Opacity, Foreground, Clip, Accessibility, Help,
                              EnvironmentChange, BaselineGuide>;

struct Modified {
    std::shared_ptr<const View> content{};
    Modifier modifier{};
};

using Node = std::variant<Empty, Stack, Text, Symbol, Image, Shape, Spacer, Button, Toggle, TextField, Canvas,
                          Transition, WhenFocused, Reader, Modified>;

template <class T, class Variant> struct IsAlternative;
template <class T, class... Alternatives> struct IsAlternative<T, std::variant<Alternatives...>> {
    static constexpr bool value = (std::is_same_v<T, Alternatives> || ...);
};
template <class T> inline constexpr bool isNode = IsAlternative<T, Node>::value;

// --- Environment ----------------------------------------------------------------------------------

// What a subtree inherits from its ancestors. Besides the common fields it carries typed values
// under keys: a key is a type with `using Value = ...;` and `static Value defaultValue()`.
class Environment {
public:
    ColorScheme colorScheme = ColorScheme::light;
    bool isEnabled = true;
    bool reduceMotion = false;
    Color foreground = Color::adaptive(Rgba::rgb(0x000000, 0.85), Rgba::rgb(0xFFFFFF, 0.85));
    // What texts and symbols without a font of their own take.
    Font font{13, Weight::regular};
    bool textWraps = true;
    std::optional<Color> underline{};

    template <class Key> typename Key::Value get() const {
        auto found = values_.find(std::type_index(typeid(Key)));
        if (found == values_.end())
            return Key::defaultValue();
        return std::any_cast<const typename Key::Value&>(found->second);
    }
    template <class Key> void set(typename Key::Value value) {
        values_[std::type_index(typeid(Key))] = std::move(value);
    }

private:
    std::map<std::type_index, std::any> values_{};
};

// --- The view value -------------------------------------------------------------------------------

class View {
public:
    View() : node_(std::make_shared<const Node>(Empty{})) {}
    template <class T>
    requires isNode<T> View(T node) : node_(std::make_shared<const Node>(std::move(node))) {}
    // Any component with a `View body() const`.
    template <class T>
    requires requires(const T& t) {
        { t.body() } -> std::same_as<View>;
    }
    View(const T& component) : View(component.body()) {}

    const Node& node() const { return *node_; }
    template <class T> const T* as() const { return std::get_if<T>(node_.get()); }

    View modified(Modifier modifier) const;
    View padding(double all) const { return padding(Insets::all(all)); }
    View padding(Insets insets) const { return modified(Padding{insets}); }
    View frame(Frame frame) const { return modified(frame); }
    View frame(double width, double height) const {
        return modified(Frame{.width = width, .height = height});
    }
    View background(View layer, Alignment alignment = {}) const;
    View overlay(View layer, Alignment alignment = {}) const;
    View opacity(double value) const { return modified(Opacity{value}); }
    View foreground(Color color) const { return modified(Foreground{color}); }
    // The font of texts and symbols inside that have none of their own.
    View font(Font font) const;
    View clip(ShapeKind kind, double cornerRadius = 0) const { return modified(Clip{kind, cornerRadius}); }
    View disabled(bool disabled) const;
    View colorScheme(ColorScheme scheme) const;
    View environment(std::function<void(Environment&)> change) const {
        return modified(EnvironmentChange{std::move(change)});
    }
    View accessibilityLabel(std::string label) const;
    View accessibilityValue(std::string value) const;
    View accessibilityHint(std::string hint) const;
    View accessibilityHidden() const;
    View accessibilityCombine() const;
    View help(std::string text) const { return modified(Help{std::move(text)}); }
    View baselineGuide(double aboveBottom) const { return modified(BaselineGuide{aboveBottom}); }

private:
    std::shared_ptr<const Node> node_{};
};

// --- Building -------------------------------------------------------------------------------------

struct StackOptions {
    double spacing = 0;
    Alignment alignment{};
};

View vstack(std::vector<View> children, StackOptions options = {});
View hstack(std::vector<View> children, StackOptions options = {});
View zstack(std::vector<View> children, Alignment alignment = {});
inline View text(Text text) {
    return View(std::move(text));
}
inline View text(std::string string, Font font = {}) {
    return View(Text{.string = std::move(string), .font = font});
}
inline View symbol(Symbol symbol) {
    return View(std::move(symbol));
}
inline View image(std::string name, double size) {
    return View(Image{std::move(name), size});
}
inline View shape(Shape shape) {
    return View(std::move(shape));
}
inline View spacer(double minLength = 0) {
    return View(Spacer{minLength});
}
View button(View label, std::function<void()> action, ButtonStyle style = {},
            ButtonKey key = ButtonKey::none);
// A button whose style also has a look for the pointer over it (`ButtonLook::hovered`).
View hoverButton(View label, std::function<void()> action, ButtonStyle style);
View toggle(std::string label, bool on, std::function<void(bool)> set, ToggleStyle style);
View textField(TextField field);
View canvas(Canvas canvas);
View transition(Transition transition);
View whenFocused(View content);
View reader(std::function<View(const Environment&)> body);

// Expands readers and environment changes against `environment`, resolves every colour to the
// environment's colour scheme and draws every button and toggle with its style. The result is what
// renderers draw and tests read.
View resolve(const View& view, const Environment& environment);

} // namespace pelloro::view
