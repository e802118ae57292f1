/*
 * Builds the strip's picture from a snapshot of plain values and carries presses back to the
 * model, the settings and the workspace. `screen()` gathers the snapshot and
 * `PanelStripView::body()` lays it out, so a change shows once the host draws again after
 * `onChange`. The observed model values lead to `follow()`, which moves the loading line on and
 * hands over to `changed()` for the redraw and its timer. Where the line stands is worked out at
 * each drawing from `line` and the queue's clock.
 */
#include "Pelloro/Panel/PanelStrip.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Theme/BareButtonStyle.h"
#include "Pelloro/Theme/FocusRing.h"

#include <memory>
#include <optional>

namespace pelloro {

using namespace view;

namespace {

constexpr double cornerRadius = 6;

// `animates` is settled when the reader runs, while `draw` and `changes` ask the clock on each
// call. A canvas built during the motion keeps its `true` until the strip is built anew, which the
// timer in `PanelStrip::changed` brings about.
View loadingLine(LoadingLine line, std::function<Seconds()> clock) {
    return reader([line, clock = std::move(clock)](const Environment& environment) {
               const bool reduceMotion = environment.reduceMotion;
               const Rgba color = palette(environment).text.light;
               return canvas({.width = infinity,
                              .height = 2,
                              .animates = LoadingLine::restsAt(line, clock(), reduceMotion).has_value(),
                              .draw =
                                  [line, clock, reduceMotion, color](Painter& painter, double) {
                                      const auto frame = LoadingLine::at(line, clock(), reduceMotion);
                                      if (frame.opacity <= 0 || frame.progress <= 0)
                                          return;
                                      Rgba faded = color;
                                      // The fade scales the colour's own alpha instead of
                                      // replacing it: alpha 0.8 at opacity 0.5 paints at 0.4.
                                      faded.alpha *= frame.opacity;
                                      // With bounds 400 wide and progress 0.25 the capsule is 100
                                      // wide and 2 high.
                                      painter.fill(
                                          {.kind = ShapeKind::capsule,
                                           .rect = {0, 0, painter.bounds().width * frame.progress, 2}},
                                          faded);
                                  },
                              // Only the line's moving end is redrawn, not the page under the whole strip.
                              // The line keeps the app's time and the frames the display's, which drift
                              // apart when a frame is late: each stretch starts where the last one
                              // ended, so none is left undrawn.
                              .changes = [line, clock, reduceMotion,
                                          asked = std::make_shared<std::optional<LoadingLine::Frame>>()](
                                             Rect bounds, double, double) -> std::optional<Rect> {
                                  const auto is = LoadingLine::at(line, clock(), reduceMotion);
                                  // The first call has no earlier frame, so it compares the
                                  // current one with itself. The shared pointer lets copies of
                                  // this closure carry on from the same last frame.
                                  const auto was = asked->value_or(is);
                                  *asked = is;
                                  return LoadingLine::changed(was, is, bounds.width, bounds.height);
                              }});
           })
        .accessibilityHidden();
}

} // namespace

double StripButton::symbolSize(const std::string& symbol) {
    if (symbol == "ellipsis")
        return 13;
    return symbol.starts_with("arrow") ? 11 : 12;
}

Color StripButton::tile(bool on, bool hovering, const Palette& palette) {
    // `on` is tested first, so a lit button keeps its dark tile while the pointer is over it.
    if (on)
        return Color::black(0.08);
    return hovering ? palette.hover : Color::clear();
}

View StripButton::body() const {
    // The closure holds its own copy of the button: the ones `buttons()` returns are temporaries,
    // gone once the row is built.
    return reader([button = *this](const Environment& environment) {
        const Palette colors = palette(environment);
        const View label = view::symbol({.name = button.symbol,
                                         .font = {symbolSize(button.symbol), Weight::medium},
                                         .color = button.on ? colors.text : colors.secondaryTextOnBackground})
                               .frame(24, 22);
        // The tile behind the symbol follows the pointer; the bare style dims it while pressed.
        ButtonStyle style = [on = button.on, colors](const ButtonLook& look) {
            // The tile and the focus ring become part of the label handed to the bare style, so
            // whatever that style does to a label covers them too.
            return BareButtonStyle{}(
                ButtonLook{look.label
                               .background(shape({.kind = ShapeKind::roundedRectangle,
                                                  .cornerRadius = cornerRadius,
                                                  .fill = tile(on, look.hovered, colors)}))
                               .overlay(FocusRing{ShapeKind::roundedRectangle, cornerRadius, 3}),
                           look.pressed, look.environment, look.hovered});
        };
        View control = view::hoverButton(label, button.action, std::move(style))
                           .help(button.help)
                           .accessibilityLabel(button.accessibilityLabel);
        if (button.accessibilityValue)
            control = control.accessibilityValue(*button.accessibilityValue);
        return control;
    });
}

PanelStripView::DragPress PanelStripView::dragPress(int clicks, bool fullScreen) {
    // Full screen is tested first, so even a double click does nothing there.
    if (fullScreen)
        return DragPress::nothing;
    return clicks == 2 ? DragPress::putBack : DragPress::move;
}

std::vector<StripButton> PanelStripView::buttons() const {
    if (fullScreen)
        return {};
    // The actions hold copies, never `this`, since this view is a short-lived value. More copies
    // the whole view and builds its rows from that copy when pressed.
    auto enter = enterFullScreen;
    return {
        {.symbol = keepOpen ? "pin.fill" : "pin",
         .on = keepOpen,
         .help = keepOpen ? "Stays open when you click elsewhere. Click to let it hide."
                          : "Keep open when you click elsewhere",
         .accessibilityLabel = "Keep open",
         .accessibilityValue = keepOpen ? "On" : "Off",
         .action = togglePin},
        {.symbol = "arrow.up.left.and.arrow.down.right",
         .help = "Enter Full Screen (Ctrl+Super+F)",
         .accessibilityLabel = "Enter Full Screen",
         .action = [enter] { enter("panel button"); }},
        {.symbol = "ellipsis",
         .help = "More",
         .accessibilityLabel = "More",
         .action = [show = showMenu, menu = *this] { show(menu.moreMenu()); }},
    };
}

std::vector<MenuRow> PanelStripView::moreMenu() const {
    // The source text is what tells this way into full screen from the strip's button, which
    // passes "panel button".
    auto enter = enterFullScreen;
    // The keys that give the same commands in the app's windows.
    return {
        {"Reload", KeyHint{.key = "r", .ctrl = true}, reload},
        {"Open in Browser", std::nullopt, openInBrowser},
        {"Enter Full Screen", KeyHint{.key = "f", .ctrl = true, .super = true},
         [enter] { enter("panel menu"); }},
        MenuRow::separator(),
        {"Settings…", KeyHint{.key = ",", .ctrl = true}, openSettings},
    };
}

View PanelStripView::body() const {
    std::vector<View> layers;
    if (!fullScreen) {
        std::vector<View> row;
        for (const auto& button : buttons())
            row.push_back(button);
        // The spacer takes the width left over, which keeps the buttons together at the leading
        // edge.
        row.push_back(spacer());
        layers.push_back(
            hstack(std::move(row), {.spacing = 2})
                .padding({0, 10, 0, 0})
                .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading()}));
    }
    layers.push_back(
        loadingLine(line, clock)
            .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading()}));
    // The palette is set at the root because the buttons and the loading line look it up in their
    // environment.
    return withPalette(zstack(std::move(layers), Alignment::topLeading()), palette)
        .colorScheme(ColorScheme::light);
}

// The model and the services other than `serviceBase` are held by reference and must outlive the
// strip. The loading state is read before subscribing, so the first `follow()` compares with the
// state the line was set up for.
PanelStrip::PanelStrip(AppModel& model, Services services) : model_(model), services_(std::move(services)) {
    wasLoading_ = loading();
    if (wasLoading_)
        line_ = LoadingLine::start(services_.queue.now());
    // The subscriptions are members: the observers may hold `this`.
    auto changed = [this] { follow(); };
    following_.push_back(model_.page.observe(changed));
    following_.push_back(model_.reloading.observe(changed));
    following_.push_back(model_.fullScreen.observe(changed));
}

bool PanelStrip::loading() const {
    // Either one is enough, so a reload that ends while the page is still loading leaves this true
    // and the line runs on without a restart.
    return model_.reloading.get() || model_.page.get().state == AppModel::Page::State::loading;
}

void PanelStrip::follow() {
    const bool loadingNow = loading();
    // Only a change of the loading state touches the line. A second notification during one load
    // must not start it again from the beginning.
    if (loadingNow != wasLoading_) {
        const Seconds now = services_.queue.now();
        line_ = loadingNow ? LoadingLine::start(now) : LoadingLine::finish(line_, now);
        wasLoading_ = loadingNow;
    }
    // Runs without a loading change too, since full screen and the page also arrive here.
    changed();
}

void PanelStrip::changed() {
    // The host may draw during this call, so `line_` has to be up to date before it.
    onChange();
    // One more drawing when the line comes to rest, so that it stops animating; reduced motion only
    // brings that moment closer.
    if (auto rest = LoadingLine::restsAt(line_, services_.queue.now(), false))
        rest_ = services_.queue.after(*rest - services_.queue.now(), [this] { onChange(); });
    else
        rest_.cancel();
}

PanelStripView PanelStrip::screen() const {
    SettingsStore& settings = services_.settings;
    Reporter& reporter = services_.reporter;
    Workspace& workspace = services_.workspace;
    AppModel& model = model_;
    // The pin is read from the store on each call, so the strip keeps no copy that could fall
    // behind.
    const bool keepOpen = SettingsKeys::panelKeepOpen.read(settings);
    // Each action reads the model's table when it runs.
    auto run = [&model](std::function<void()> AppModel::Actions::*action) {
        return [&model, action] {
            // The function is copied out of the table before the call, so an action may replace
            // the table while it runs.
            auto act = model.actions.get().*action;
            act();
        };
    };
    // `line_` and `showMenu` are copied, so a later change to either shows from the next
    // `screen()` on. `togglePin` needs the strip itself and holds it weakly; the other actions
    // work without it.
    return {
        .keepOpen = keepOpen,
        .fullScreen = model.fullScreen.get(),
        .line = line_,
        .clock = [&queue = services_.queue] { return queue.now(); },
        .togglePin = weakly(weak_.get(),
                            [](PanelStrip& self) {
                                // Flips the stored value, not the snapshot's `keepOpen`: two
                                // presses on the same drawing turn the pin on and off again.
                                const bool on = !SettingsKeys::panelKeepOpen.read(self.services_.settings);
                                SettingsKeys::panelKeepOpen.write(self.services_.settings, on);
                                self.services_.reporter.step("keep open", {{"on", on}});
                                // No subscription follows this setting, so the redraw has to be
                                // asked for here.
                                self.onChange();
                            }),
        .reload = run(&AppModel::Actions::reload),
        .openInBrowser =
            [&reporter, &workspace, inbox = services_.serviceBase + "/inbox"] {
                reporter.step("opened in browser", {{"from", "strip"}});
                workspace.open(inbox);
            },
        .openSettings = run(&AppModel::Actions::openSettings),
        .enterFullScreen =
            [&model](std::string source) {
                auto enter = model.actions.get().enterFullScreen;
                enter(std::move(source));
            },
        .showMenu = [show = showMenu](std::vector<MenuRow> rows) { show(std::move(rows)); },
        .palette = Palette::panel(),
    };
}

} // namespace pelloro
