/*
 * Combines the GTK_THEME variable, the settings portal and GTK's own settings into one colour
 * scheme, and takes reduced motion from GTK alone. The constructor installs the style sheet,
 * records the current answers as a baseline and starts the portal lookup, whose proxy, first reply
 * and later signals arrive in callbacks. Portal values are kept in portalScheme_; portal and GTK
 * notifications both end in changed(), which compares against the baseline before telling
 * observers.
 */
#include "Platform/Linux/GtkAppearance.h"

#include "Platform/Linux/GtkViewRenderer.h"
#include "Platform/Linux/SymbolIconPictures.h"
#include "Platform/Linux/ViewBox.h"

#include <string_view>

namespace pelloro {

namespace {

// GTK draws focus as outlines; the app's controls draw their own rings instead. Disabled controls
// are dimmed by their style, not again by the theme.
constexpr std::string_view styleSheet = R"css(
* { outline-style: none; outline-width: 0; }
.pelloro-view:disabled { -gtk-icon-effect: none; }
)css";

// Unwraps until a plain value remains, so a uint32 1 inside two variants still gives 1. Any other
// type gives nullopt, which schemeFrom treats like a missing portal.
std::optional<std::uint32_t> schemeValue(GVariant* value) {
    // Older portals wrap the value in one more variant.
    auto inner = Ref<GVariant>::retain(value);
    while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT))
        inner = Ref<GVariant>::adopt(g_variant_get_variant(inner.get()));
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32))
        return std::nullopt;
    return g_variant_get_uint32(inner.get());
}

bool settingBool(GtkSettings* settings, const char* name) {
    // g_object_get writes a whole gboolean, which is an int, so a C++ bool here would be overrun.
    gboolean value = FALSE;
    g_object_get(settings, name, &value, nullptr);
    return value;
}

std::string settingString(GtkSettings* settings, const char* name) {
    gchar* value = nullptr;
    g_object_get(settings, name, &value, nullptr);
    // g_object_get hands out an allocated copy of the string; this frees it once the returned
    // std::string has been built.
    const GFreePtr<> owned(value);
    return value ? value : "";
}

} // namespace

GtkAppearance::GtkAppearance(const std::filesystem::path& resources)
    : settings_(gtk_settings_get_default()), styleSheet_(Ref<GtkCssProvider>::adopt(gtk_css_provider_new())) {
    gtk_css_provider_load_from_data(styleSheet_.get(), styleSheet.data(),
                                    static_cast<gssize>(styleSheet.size()), nullptr);
    // Application priority outranks the theme's rules, while the user's own gtk.css still comes
    // above it.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(styleSheet_.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (!resources.empty()) {
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), (resources / "icons").c_str());
        SymbolIconPictures::setFolder(resources / "pictures/symbols");
    }

    int index = 0;
    // settingSignals_ has one slot for each of these names, so another name needs a larger array.
    for (const char* name : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-enable-animations",
                             "notify::gtk-theme-name"})
        settingSignals_[index++] = connect(settings_, name, [this](GObject*, GParamSpec*) { changed(); });
    // The baseline is taken before the portal answers: a first portal value that agrees with GTK's
    // settings notifies nobody.
    lastScheme_ = colorScheme();
    lastReduceMotion_ = reduceMotion();
    connectPortal();
}

// Recomputes both answers, since a notification may leave them as they were: with a portal value
// of 1 and no GTK_THEME, a new theme name still gives dark.
void GtkAppearance::changed() {
    const auto scheme = colorScheme();
    const bool motion = reduceMotion();
    if (scheme == lastScheme_ && motion == lastReduceMotion_)
        return;
    lastScheme_ = scheme;
    lastReduceMotion_ = motion;
    observers_.notify();
}

GtkAppearance::~GtkAppearance() {
    g_cancellable_cancel(cancellable_.get());
    // The screen holds its own reference to the provider, so the rules would go on applying if it
    // were not removed here.
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                 GTK_STYLE_PROVIDER(styleSheet_.get()));
}

namespace {

// Case-sensitive, and something must precede the suffix: "Adwaita-dark" matches, "-dark" alone
// does not.
bool darkThemeName(std::string_view name) {
    constexpr std::string_view darkSuffix = "-dark";
    return name.size() > darkSuffix.size() && name.ends_with(darkSuffix);
}

} // namespace

view::ColorScheme GtkAppearance::schemeFrom(std::optional<std::uint32_t> portalScheme, bool gtkPrefersDark,
                                            const std::string& gtkThemeName,
                                            std::string_view gtkThemeVariable) {
    // GTK_THEME is "NAME" or "NAME:VARIANT".
    if (!gtkThemeVariable.empty()) {
        // Without a colon, substr(0, npos) is the whole string, so "Adwaita-dark" is judged by its
        // name. In "Adwaita:dark" the colon is at 7 and the variant decides. Plain "Adwaita" gives
        // light even when the portal says 1.
        const auto colon = gtkThemeVariable.find(':');
        const bool dark = darkThemeName(gtkThemeVariable.substr(0, colon)) ||
                          (colon != std::string_view::npos && gtkThemeVariable.substr(colon + 1) == "dark");
        return dark ? view::ColorScheme::dark : view::ColorScheme::light;
    }
    if (portalScheme == 1u)
        return view::ColorScheme::dark;
    if (portalScheme == 2u)
        return view::ColorScheme::light;
    // Reached when the portal gave no value, or one other than 1 and 2, such as 0.
    return gtkPrefersDark || darkThemeName(gtkThemeName) ? view::ColorScheme::dark : view::ColorScheme::light;
}

view::ColorScheme GtkAppearance::colorScheme() const {
    const char* chosen = g_getenv("GTK_THEME");
    return schemeFrom(portalScheme_, settingBool(settings_, "gtk-application-prefer-dark-theme"),
                      settingString(settings_, "gtk-theme-name"), chosen ? chosen : "");
}

bool GtkAppearance::reduceMotion() const {
    return !settingBool(settings_, "gtk-enable-animations");
}

void GtkAppearance::setFocusRingsShown(bool shown) {
    GdkScreen* screen = gdk_screen_get_default();
    // The pelloro:: prefix is needed: inside these methods the plain names would find the members
    // instead of the free functions.
    if (pelloro::focusRingsShown(screen) == shown)
        return;
    pelloro::setFocusRingsShown(screen, shown);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
        gtk_widget_queue_draw(GTK_WIDGET(item->data));
    // Only the list belongs to the caller; the windows in it do not.
    g_list_free(windows);
}

bool GtkAppearance::focusRingsShown() const {
    return pelloro::focusRingsShown(gdk_screen_get_default());
}

void GtkAppearance::portalChanged(std::optional<std::uint32_t> scheme) {
    // Stored first, because changed() works the scheme out from this field.
    portalScheme_ = scheme;
    changed();
}

void GtkAppearance::connectPortal() {
    // Asynchronous throughout: the portal may be slow or missing, and the app must not wait for it.
    const auto ready = onReady(weak_.get(), [](GtkAppearance& self, GObject*, GAsyncResult* result) {
        // A failed or cancelled lookup gives no proxy and leaves portalScheme_ empty. A proxy can
        // also be made when nobody owns the bus name; the Read call then fails instead.
        auto proxy = Ref<GDBusProxy>::adopt(g_dbus_proxy_new_for_bus_finish(result, nullptr));
        if (proxy)
            self.portalFound(std::move(proxy));
    });
    g_dbus_proxy_new_for_bus(
        G_BUS_TYPE_SESSION,
        GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
        nullptr, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", cancellable_.get(), ready.callback, ready.data);
}

void GtkAppearance::portalFound(Ref<GDBusProxy> proxy) {
    portal_ = std::move(proxy);
    // Connected before Read is sent, so a change made while that call is under way is still heard.
    portalSignal_ =
        connect(portal_.get(), "g-signal", [this](GDBusProxy*, gchar*, gchar* signal, GVariant* parameters) {
            // g_variant_get needs parameters of exactly the type its format names, so other shapes
            // are turned away first.
            if (std::string_view(signal) != "SettingChanged" ||
                !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
                return;
            const gchar* nameSpace = nullptr;
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            // The "&s" strings are borrowed from parameters and must not be freed; "v" hands over
            // a new reference, which owned releases.
            g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
            const auto owned = Ref<GVariant>::adopt(value);
            if (std::string_view(nameSpace) == "org.freedesktop.appearance" &&
                std::string_view(key) == "color-scheme")
                portalChanged(schemeValue(value));
        });
    const auto ready = onReady(weak_.get(), [](GtkAppearance& self, GObject* source, GAsyncResult* result) {
        const auto reply =
            Ref<GVariant>::adopt(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, nullptr));
        // An error, a timeout after 2000 ms or a cancellation leaves the scheme as it was.
        if (!reply)
            return;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        const auto owned = Ref<GVariant>::adopt(value);
        self.portalChanged(schemeValue(value));
    });
    g_dbus_proxy_call(portal_.get(), "Read",
                      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, cancellable_.get(), ready.callback, ready.data);
}

} // namespace pelloro
