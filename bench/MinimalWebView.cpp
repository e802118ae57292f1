// The smallest WebKitGTK program that shows a page: a window holding one web view, the yardstick that
// bench/panel-memory, panel-start and panel-idle set the app against. Prints "loaded" once the page has
// finished.
//
//   MinimalWebView URL [--app-settings] [--acceleration=never|always] [--cache=viewer|browser]
//                      [--memory-limit=MB]
//
// --app-settings gives the view the settings and website policies the app's panel gives its own (kept
// in step with Platform/Linux/WebKitPageView.cpp and WebKitDataStore::quietEngine), and answers the page's
// bridge as the app does on a fresh start: a page that hears back from the bridge does more (the inbox draws
// its notifications card), and that work is the page's, not the app's. The other flags try one setting at a
// time on top of whichever base was chosen.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <webkit2/webkit2.h>

namespace {

struct Choice {
    bool appSettings = false;
    const char* acceleration = nullptr;
    const char* cache = nullptr;
    guint memoryLimitMb = 0;
};

// Kept in step with the settings Platform/Linux/WebKitPageView.cpp gives the panel's view.
void applyAppSettings(WebKitSettings* settings) {
    webkit_settings_set_enable_fullscreen(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        std::puts("loaded");
        std::fflush(stdout);
    }
}

// The app's answer to the page's "notifications" on a fresh start; anything else is refused, as the
// app refuses a command it does not know.
gboolean bridgeMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                       gpointer) {
    g_autoptr(JSCValue) what = jsc_value_object_get_property(message, "do");
    g_autofree char* command = jsc_value_is_string(what) ? jsc_value_to_string(what) : nullptr;
    if (!command || std::string_view(command) != "notifications") {
        webkit_script_message_reply_return_error_message(reply, "Not allowed here.");
        return TRUE;
    }
    g_autoptr(JSCValue) state = jsc_value_new_from_json(
        jsc_value_get_context(message),
        R"({"permission":"notAsked","delivery":"signedOut","deviceId":null,"version":"bench"})");
    webkit_script_message_reply_return_value(reply, state);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    // As the app does before its first thread: WebKit's memory monitor in this process stays off.
    for (int i = 2; i < argc; ++i)
        if (std::string_view(argv[i]) == "--app-settings")
            g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
    gtk_init(&argc, &argv);
    if (argc < 2) {
        std::fputs("usage: MinimalWebView URL [--app-settings] [--acceleration=never|always] "
                   "[--cache=viewer|browser] [--memory-limit=MB]\n",
                   stderr);
        return 2;
    }
    Choice choice;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--app-settings")
            choice.appSettings = true;
        else if (arg.starts_with("--acceleration="))
            choice.acceleration = argv[i] + arg.find('=') + 1;
        else if (arg.starts_with("--cache="))
            choice.cache = argv[i] + arg.find('=') + 1;
        else if (arg.starts_with("--memory-limit="))
            choice.memoryLimitMb = static_cast<guint>(std::atoi(argv[i] + arg.find('=') + 1));
    }

    // The web process's limits are fixed when its context is made.
    g_autoptr(WebKitWebContext) context = nullptr;
    if (choice.memoryLimitMb) {
        g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(pressure, choice.memoryLimitMb);
        context = WEBKIT_WEB_CONTEXT(
            g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    } else {
        context = WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_context_get_default()));
    }
    if (choice.cache)
        webkit_web_context_set_cache_model(context, std::string_view(choice.cache) == "viewer"
                                                        ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                                                        : WEBKIT_CACHE_MODEL_WEB_BROWSER);
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    if (choice.appSettings)
        applyAppSettings(settings);
    if (choice.acceleration)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         std::string_view(choice.acceleration) == "never"
                                                             ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1040, 720);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // As the panel's view, it lets no page start playing by itself.
    g_autoptr(WebKitWebsitePolicies) policies =
        choice.appSettings
            ? webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_DENY, nullptr)
            : webkit_website_policies_new();
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    if (choice.appSettings) {
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "pelloroMac",
                                                                               nullptr);
        g_signal_connect(content, "script-message-with-reply-received::pelloroMac", G_CALLBACK(bridgeMessage),
                         nullptr);
    }
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                "website-policies", policies, "user-content-manager", content, nullptr));
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
