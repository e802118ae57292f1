// Draws every style and building block of the theme, in the light and the dark palette, and saves
// the pictures as PNG files: a way to look at the theme without the app, and the subject of a test.
//
//   gallery OUTDIR [RESOURCES]
//
// Writes OUTDIR/gallery-light.png and OUTDIR/gallery-dark.png. RESOURCES is the folder with icons/
// (default: $PELLORO_RESOURCES, else Resources beside the build folder). Needs a display (Xvfb will
// do); exits 2 without one.
#include "Pelloro/Theme/BareButtonStyle.h"
#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/InlineNote.h"
#include "Pelloro/Theme/Keycap.h"
#include "Pelloro/Theme/LinkStyle.h"
#include "Pelloro/Theme/LiveDot.h"
#include "Pelloro/Theme/OnChip.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Theme/RowIcon.h"
#include "Pelloro/Theme/SectionLabel.h"
#include "Pelloro/Theme/SettingsCard.h"
#include "Pelloro/Theme/SettingsRow.h"
#include "Pelloro/Theme/ToggleStyle.h"
#include "Pelloro/Theme/TurningRing.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkViewHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtk/gtk.h>
#include <string>
#include <vector>

using namespace pelloro;
using namespace pelloro::view;

namespace {

// The theme's styles, not the view layer's hooks of the same names.
using pelloro::ButtonStyle;
using pelloro::ToggleStyle;
using Kind = ButtonStyle::Kind;
using Size = ButtonStyle::Size;

// Matched by position with what `all()` of the palette returns, so the order must be the same
// there. There are 24 names, as many as the 4 by 6 grid in `swatches` reads; a new color needs a
// name here and room in the grid.
const char* const paletteNames[] = {
    "background",    "card",         "text",     "secondaryText", "secondaryTextOnBackground",
    "hairline",      "cardHairline", "primary",  "onPrimary",     "secondaryFill",
    "secondaryEdge", "ok",           "okFill",   "warn",          "warnFill",
    "danger",        "dangerFill",   "key",      "keyEdge",       "trackOff",
    "knobOff",       "knobOn",       "iconFill", "hover",
};

// The color is picked inside the reader, when the environment is known, so one caption suits both
// palettes. The string is captured by value because the reader may run after this call has
// returned.
View caption(std::string string) {
    return reader([string](const Environment& environment) {
        return text(
            {.string = string, .font = {10.5, Weight::regular}, .color = palette(environment).secondaryText});
    });
}

View heading(std::string string) {
    return reader([string](const Environment& environment) {
        return text({.string = string, .font = {15, Weight::semibold}, .color = palette(environment).text})
            .padding({8, 0, 4, 0});
    });
}

// Lays the palette out in 4 rows of 6, each swatch with its name below it.
View swatches() {
    return reader([](const Environment& environment) {
        const auto colors = palette(environment).all();
        std::vector<View> rows;
        for (std::size_t row = 0; row < 4; ++row) {
            std::vector<View> cells;
            for (std::size_t column = 0; column < 6; ++column) {
                // Row 2, column 3 gives 2 × 6 + 3 = 15, which is "danger". Color and name share
                // this index.
                const std::size_t i = row * 6 + column;
                // The hairline edge keeps a swatch visible when its fill equals what lies behind
                // it, as with "background" on the gallery's own background.
                cells.push_back(
                    vstack({shape({.kind = ShapeKind::roundedRectangle,
                                   .cornerRadius = 6,
                                   .fill = colors[i],
                                   .stroke = palette(environment).hairline,
                                   .strokeWidth = 1})
                                .frame(84, 30),
                            caption(paletteNames[i]).frame({.width = 84, .alignment = Alignment::leading()})},
                           {.spacing = 3, .alignment = Alignment::leading()}));
            }
            rows.push_back(hstack(std::move(cells), {.spacing = 8, .alignment = Alignment::top()}));
        }
        return vstack(std::move(rows), {.spacing = 8, .alignment = Alignment::leading()});
    });
}

// A button's pressed look, drawn still (a real press cannot be held for a picture).
View pressedLook(view::ButtonStyle style, std::string label) {
    // Calls the style directly with the pressed flag set. The result is only a look: no button
    // stands behind it, so it takes no click and `findByName` does not find it.
    return reader([style, label](const Environment& environment) {
        const View labelView = text(label);
        return style(ButtonLook{labelView, true, environment});
    });
}

// One row per kind: the three sizes first, then the regular size pressed, disabled, with a symbol
// and focused. The actions are empty, as nothing is meant to be clicked.
View buttonRows() {
    std::vector<View> rows;
    for (auto kind : {Kind::primary, Kind::secondary}) {
        std::vector<View> cells;
        for (auto size : {Size::small, Size::regular, Size::large}) {
            const char* name = size == Size::small ? "Small" : size == Size::regular ? "Regular" : "Large";
            cells.push_back(button(
                text(name), [] {}, ButtonStyle{kind, size}));
        }
        cells.push_back(pressedLook(ButtonStyle{kind, Size::regular}, "Pressed"));
        cells.push_back(button(
                            text("Disabled"), [] {}, ButtonStyle{kind, Size::regular})
                            .disabled(true));
        cells.push_back(button(
            hstack({symbol({.name = "arrow.up.right.square"}), text("Open in Browser")}, {.spacing = 5}),
            [] {}, ButtonStyle{kind, Size::regular}));
        // The accessible name is set apart from the visible text so that `main` can find the
        // button. The two rows need different names: `main` focuses the one called exactly
        // "focus-me", so the secondary button stays without focus.
        cells.push_back(button(
                            text(kind == Kind::primary ? "Focused" : "Focused too"), [] {},
                            ButtonStyle{kind, Size::regular})
                            .accessibilityLabel(kind == Kind::primary ? "focus-me" : "focus-me-too"));
        rows.push_back(hstack(std::move(cells), {.spacing = 12}));
    }
    return vstack(std::move(rows), {.spacing = 12, .alignment = Alignment::leading()});
}

// Each switch is given a constant value and an empty callback, so the picture shows the same four
// states whatever happens to the window.
View linksAndSwitches() {
    return vstack({hstack({button(
                               text("Choose which mail notifies you"), [] {}, LinkStyle{}),
                           pressedLook(LinkStyle{}, "Pressed link"),
                           button(
                               text("Bare button"), [] {}, BareButtonStyle{}),
                           pressedLook(BareButtonStyle{}, "Bare pressed")},
                          {.spacing = 18}),
                   hstack({toggle(
                               "On", true, [](bool) {}, ToggleStyle{}),
                           caption("on"),
                           toggle(
                               "Off", false, [](bool) {}, ToggleStyle{}),
                           caption("off"),
                           toggle(
                               "On disabled", true, [](bool) {}, ToggleStyle{})
                               .disabled(true),
                           caption("on, disabled"),
                           toggle(
                               "Off disabled", false, [](bool) {}, ToggleStyle{})
                               .disabled(true),
                           caption("off, disabled")},
                          {.spacing = 10})},
                  {.spacing = 14, .alignment = Alignment::leading()});
}

// The palette is read once, and the marks that take a color get it from there; the others are made
// without one.
View marks() {
    return reader([](const Environment& environment) {
        const auto p = palette(environment);
        return hstack({Keycap{"Ctrl"}, Keycap{"Super"}, Keycap{"M"}, Keycap{"Space"},
                       spacer(8).frame({.width = 8}), LiveDot{p.secondaryText, true}, caption("live"),
                       LiveDot{p.secondaryText, false}, caption("still"), TurningRing{p.secondaryText, 14},
                       TurningRing{p.text, 22}, OnChip{"On"}},
                      {.spacing = 8});
    });
}

// One card that holds the row and note variants together: rows with a switch, with an icon and
// button, and with a chip, then a note of each tone, with and without a button. The last row gives
// neither title nor subtitle, to show that a row holds together without them. The fixed width
// makes long texts wrap instead of widening the card.
View card() {
    return vstack(
               {SectionLabel{"Startup"},
                SettingsCard{{
                    SettingsRow{.title = "Open at login",
                                .subtitle = text(
                                    "Pelloro starts when you log in, so notifications come from the start."),
                                .trailing = toggle(
                                    "Open at login", true, [](bool) {}, ToggleStyle{})},
                    CardDivider{},
                    SettingsRow{
                        .title = "Not in Applications",
                        .subtitle = text("Pelloro can’t open at login or update itself from here."),
                        .leading = RowIcon{"folder"},
                        .trailing = button(
                            text("Move to Applications"), [] {}, ButtonStyle{Kind::primary, Size::small})},
                    CardDivider{},
                    SettingsRow{.title = "Notifications",
                                .subtitle = text("New mail shows here, with Reply, Done and Mark as Read."),
                                .trailing = OnChip{"On"}},
                    CardDivider{},
                    InlineNote{
                        NoteTone::info,
                        "To come back to Settings, open Pelloro from your applications menu. Ctrl+Super+M "
                        "still opens your inbox.",
                        {}},
                    CardDivider{},
                    InlineNote{
                        NoteTone::warning,
                        "macOS is waiting for your approval in System Settings › General › Login Items.",
                        button(
                            text("Open Login Items"), [] {}, ButtonStyle{Kind::secondary, Size::small})},
                    CardDivider{},
                    InlineNote{NoteTone::danger,
                               "Couldn’t turn this on. Try again, or add Pelloro to your desktop’s startup "
                               "applications.",
                               {}},
                    CardDivider{},
                    SettingsRow{.leading = caption("A row with no texts"), .trailing = caption("trailing")},
                }}},
               {.alignment = Alignment::leading()})
        .frame({.width = 512});
}

// The scheme is set on the outside of the reader, so `palette(environment)` inside it, and in
// every reader nested below, already sees the wanted scheme. Set further in, the page background
// would come from the surrounding scheme instead.
View gallery(ColorScheme scheme) {
    return reader([scheme](const Environment& environment) {
               const auto p = palette(environment);
               View left = vstack({heading("Palette"), swatches(), heading("Buttons"), buttonRows(),
                                   heading("Links, bare buttons and switches"), linksAndSwitches(),
                                   heading("Marks"), marks()},
                                  {.spacing = 8, .alignment = Alignment::leading()});
               View right = vstack({heading("Cards, rows and notes"), card()},
                                   {.spacing = 4, .alignment = Alignment::leading()});
               // The background comes after the padding, so the 28-point margin is painted too and
               // the picture has no transparent border.
               return hstack({left, right}, {.spacing = 36, .alignment = Alignment::top()})
                   .padding(28)
                   .background(shape({.fill = p.background}));
           })
        .colorScheme(scheme);
}

// Searches depth first and returns the first button whose accessible name is exactly `name`, or
// null when there is none. The widget still belongs to its parent: the caller gets no reference
// and must not use it once the window is destroyed.
GtkWidget* findByName(GtkWidget* widget, const char* name) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (GTK_IS_BUTTON(widget) && accessible && atk_object_get_name(accessible) &&
        std::string(atk_object_get_name(accessible)) == name)
        return widget;
    // Only a container has children to go through, and the cast below needs one.
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // Stops at the first hit, so later siblings are not visited.
    for (GList* item = children; item && !found; item = item->next)
        found = findByName(GTK_WIDGET(item->data), name);
    // GTK hands over the list but not the widgets in it, so only the list is freed.
    g_list_free(children);
    return found;
}

// Lets GTK lay out, draw and run its timers for about this long, since no main loop runs here.
// Returning earlier, when the queue is empty for a moment, would miss work that a timer starts
// later.
void settle(int milliseconds) {
    // The monotonic clock counts microseconds, so 300 milliseconds become 300,000. A change of the
    // system time does not shorten or stretch the wait.
    const gint64 until = g_get_monotonic_time() + milliseconds * 1000;
    while (g_get_monotonic_time() < until) {
        // FALSE makes each turn return without waiting for an event, so the deadline is looked at
        // again.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        // 5 milliseconds of rest between rounds, so the wait does not keep a processor busy.
        g_usleep(5000);
    }
}

// Has the widget draw itself into an image in memory rather than copying the screen, so windows
// lying over it do not show. The widget must have been laid out before, as its allocated size
// becomes the picture's size; without a size nothing is written and the result is false.
bool snapshot(GtkWidget* widget, const std::filesystem::path& file) {
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width <= 0 || height <= 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    // The context is finished with before the pixels are saved; the surface has to live until the
    // file is written.
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// The argument wins over the environment variable, and that over the search. Neither of the first
// two is checked for existence, and a variable that is set but empty still ends the search.
std::filesystem::path resourcesFolder(int argc, char** argv) {
    if (argc > 2)
        return argv[2];
    if (const char* fromEnvironment = std::getenv("PELLORO_RESOURCES"))
        return fromEnvironment;
    // With the error code, a link that cannot be read gives an empty path instead of an exception.
    // The loop then does not run, and the result is empty.
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The bundle built beside the gallery first (what the app draws with), else a source tree above it.
    for (auto folder = executable.parent_path(); !folder.empty() && folder != folder.root_path();
         folder = folder.parent_path())
        for (const auto& resources : {folder / "Pelloro.app/Contents/Resources", folder / "Resources"})
            if (std::filesystem::exists(resources / "icons"))
                return resources;
    // No folder with icons/ was found on the way up; the caller passes the empty path on as it is.
    return {};
}

} // namespace

// Draws the two schemes one after the other, each in its own host and window, and prints the path
// of each file written. It returns 2 when it cannot start, for want of an argument or a display,
// and 1 when a picture could not be written.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery OUTDIR [RESOURCES]\n");
        return 2;
    }
    // GTK takes the options it knows out of `argv`, so the folders are read only after this call.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "gallery: no display to draw on\n");
        return 2;
    }
    const std::filesystem::path outdir = argv[1];
    // Makes missing parent folders too, and a folder that is already there is no error. A real
    // failure throws and ends the program.
    std::filesystem::create_directories(outdir);

    // One appearance serves both rounds, so whatever a round switches on in it must be switched
    // off again before the next.
    GtkAppearance appearance(resourcesFolder(argc, argv));
    int failures = 0;
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Declared before the window is made and alive until the end of the round, so it outlasts
        // the window that contains its widget.
        GtkViewHost host(appearance);
        host.setBody([scheme] { return gallery(scheme); });
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), host.widget());
        gtk_widget_show_all(window);
        gtk_window_present(GTK_WINDOW(window));
        // The window has to be shown and laid out before a button in it can take the focus and
        // before the picture has a size.
        settle(300);
        // Show one focus ring of each kind as the keyboard would.
        appearance.setFocusRingsShown(true);
        // Without a match the picture is still drawn, just with no button focused by this call.
        if (GtkWidget* focused = findByName(host.widget(), "focus-me"))
            gtk_widget_grab_focus(focused);
        // Time for the ring to be drawn after the focus has moved.
        settle(300);
        // Focused as the window manager would say, right before drawing, so another window on the
        // same display cannot take the focus in between.
        GdkEvent* focusIn = gdk_event_new(GDK_FOCUS_CHANGE);
        // `gdk_event_free` gives up a reference to the event's window, so the event needs one of
        // its own. Without the extra reference the free would take away one that belongs to the
        // window's owner.
        focusIn->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        focusIn->focus_change.send_event = TRUE;
        focusIn->focus_change.in = TRUE;
        // Delivered straight to the window, not through the event queue, so it has taken effect by
        // the time the snapshot starts.
        gtk_widget_send_focus_change(window, focusIn);
        gdk_event_free(focusIn);
        const auto file = outdir / (scheme == ColorScheme::light ? "gallery-light.png" : "gallery-dark.png");
        if (snapshot(host.widget(), file)) {
            std::printf("%s\n", file.c_str());
        } else {
            std::fprintf(stderr, "gallery: could not write %s\n", file.c_str());
            // Counted rather than returned at once, so a light picture that fails does not keep
            // the dark one from being drawn.
            ++failures;
        }
        // Undone because the appearance is shared: otherwise the dark round would start with the
        // rings already shown.
        appearance.setFocusRingsShown(false);
        // Also takes down the host's widget inside it; nothing from this round's widget tree may
        // be used afterwards.
        gtk_widget_destroy(window);
    }
    return failures ? 1 : 0;
}
