#include "Platform/Linux/WebKitPageView.h"

#include "PelloroCore/BridgeCommand.h"
#include "Platform/Linux/WebKitPageScripts.h"
#include "Platform/Log.h"

#include <cstdio>
#include <random>
#include <utility>

namespace pelloro {

namespace {

// Wraps an answer so that only its first call reaches WebKit: a question answered twice would close
// a dialog or a decision that is gone.
template <class Arg, class F> std::function<void(Arg)> once(F answer) {
    auto slot = std::make_shared<std::optional<F>>(std::move(answer));
    return [slot](Arg given) {
        if (!*slot)
            return;
        auto call = std::move(**slot);
        slot->reset();
        call(std::move(given));
    };
}

static_assert(BridgeCommand::mostBytes == 65536 &&
                  WebKitPageScripts::appWorld.find("const mostBody = 65536;") != std::string_view::npos,
              "the app's script world leaves out the bodies the bridge would not read");

// Far longer than any address a link of the service's page has.
constexpr std::size_t mostUrlBytes = 1 << 20;

NavigationAction::Type typeOf(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationAction::Type::linkClick;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationAction::Type::formSubmit;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationAction::Type::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationAction::Type::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationAction::Type::formResubmit;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationAction::Type::other;
}

NavigationAction actionOf(WebKitNavigationAction* action, bool newWindow) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return {.url = uri ? uri : "",
            .type = typeOf(webkit_navigation_action_get_navigation_type(action)),
            .userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
            .newWindow = newWindow,
            .redirect = webkit_navigation_action_is_redirect(action) != FALSE};
}

bool isHttp(const char* uri) {
    const GFreePtr<> scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
    return scheme &&
           (g_ascii_strcasecmp(scheme.get(), "http") == 0 || g_ascii_strcasecmp(scheme.get(), "https") == 0);
}

// The members of a message the app's script world posted, read one by one: its body is not read
// unless it is wanted, and never as part of a larger document.
Ref<JSCValue> member(JSCValue* object, const char* name) {
    return Ref<JSCValue>::adopt(jsc_value_is_object(object) ? jsc_value_object_get_property(object, name)
                                                            : nullptr);
}

// Text of at most `most` bytes; none for anything else.
std::optional<std::string> textWithin(JSCValue* object, const char* name, std::size_t most) {
    const auto value = member(object, name);
    if (!value || !jsc_value_is_string(value.get()))
        return std::nullopt;
    const GFreePtr<> copied(jsc_value_to_string(value.get()));
    std::string read(copied ? copied.get() : "");
    if (read.size() > most)
        return std::nullopt;
    return read;
}

std::string text(JSCValue* object, const char* name, std::size_t most) {
    return textWithin(object, name, most).value_or("");
}

bool flag(JSCValue* object, const char* name) {
    const auto value = member(object, name);
    return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

FrameOrigin originOf(JSCValue* message) {
    const auto frame = member(message, "frame");
    if (!frame || !jsc_value_is_object(frame.get()))
        return {};
    const auto port = member(frame.get(), "port");
    // A host of a real address is short; the scheme shorter.
    return {.mainFrame = flag(frame.get(), "mainFrame"),
            .scheme = text(frame.get(), "scheme", 64),
            .host = text(frame.get(), "host", 1024),
            .port = port && jsc_value_is_number(port.get()) ? jsc_value_to_int32(port.get()) : 0};
}

PageDialog::Kind kindOf(WebKitScriptDialogType type) {
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        return PageDialog::Kind::alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        return PageDialog::Kind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        return PageDialog::Kind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        return PageDialog::Kind::beforeUnload;
    }
    return PageDialog::Kind::alert;
}

} // namespace

WebKitPageView::WebKitPageView(WebKitDataStore& store, Options options)
    : content_(Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())) {
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), WebKitPageScripts::handler, WebKitPageScripts::world);
    const std::string pageWorld(WebKitPageScripts::pageWorld);
    const std::string appWorld(WebKitPageScripts::appWorld);
    const std::string dialogs = WebKitPageScripts::mainFrameDialogs(dialogMark_);
    for (WebKitUserScript* made :
         {webkit_user_script_new(pageWorld.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
          webkit_user_script_new(dialogs.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
          webkit_user_script_new_for_world(appWorld.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                           WebKitPageScripts::world, nullptr, nullptr)}) {
        const Owned<WebKitUserScript, webkit_user_script_unref> script(made);
        webkit_user_content_manager_add_script(content_.get(), script.get());
    }

    const auto settings = Ref<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_fullscreen(settings.get(), FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // A mail page needs no GPU compositing: painting it on the CPU keeps the web process about 65 MB
    // smaller (bench/panel-memory), with the panel's first frame and the first load as quick.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    const std::string agent =
        std::string(webkit_settings_get_user_agent(settings.get())) + " " + options.userAgentSuffix;
    webkit_settings_set_user_agent(settings.get(), agent.c_str());
    const auto policies = Ref<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_DENY, nullptr));

    view_ = Ref<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", store.context(), "user-content-manager", content_.get(),
        "settings", settings.get(), "website-policies", policies.get(), nullptr)));
    const GdkRGBA background{options.red, options.green, options.blue, 1};
    webkit_web_view_set_background_color(view_.get(), &background);
    connectSignals();
}

std::string WebKitPageView::newDialogMark() {
    std::random_device random;
    std::string mark;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        mark += part;
    }
    return mark;
}

WebKitPageView::~WebKitPageView() {
    g_cancellable_cancel(cancellable_.get());
    signals_.clear();
    downloads_.clear();
    for (GtkWidget* chooser : std::exchange(choosers_, {}))
        gtk_widget_destroy(chooser);
}

// Every signal of the view, its content manager and its context, in one place; the connections are
// members, so their handlers may hold `this`.
void WebKitPageView::connectSignals() {
    GObject* view = G_OBJECT(view_.get());
    signals_.push_back(connect(view, "load-changed", [this](WebKitWebView* web, WebKitLoadEvent event) {
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            loadFailed_ = false;
            break;
        case WEBKIT_LOAD_COMMITTED:
            if (onLoadCommitted)
                if (const char* uri = webkit_web_view_get_uri(web))
                    onLoadCommitted(uri);
            break;
        case WEBKIT_LOAD_FINISHED:
            if (!loadFailed_ && onLoadFinished)
                onLoadFinished();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        }
    }));
    signals_.push_back(connect(view, "load-failed",
                               [this](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error) -> gboolean {
                                   loadFailed_ = true;
                                   if (onLoadFailed)
                                       onLoadFailed(loadErrorOf(error));
                                   // The app shows failures itself: no error page of WebKit's.
                                   return TRUE;
                               }));
    signals_.push_back(connect(view, "web-process-terminated",
                               [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
                                   if (!onProcessEnded)
                                       return;
                                   switch (reason) {
                                   case WEBKIT_WEB_PROCESS_CRASHED:
                                       onProcessEnded("crashed");
                                       break;
                                   case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
                                       onProcessEnded("memory");
                                       break;
                                   case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
                                       onProcessEnded("terminated");
                                       break;
                                   }
                               }));
    signals_.push_back(
        connect(view, "decide-policy",
                [this](WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type) -> gboolean { return decidePolicy(decision, type); }));
    signals_.push_back(
        connect(view, "create", [this](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
            newWindow(action);
            return nullptr;
        }));
    for (const char* input : {"button-press-event", "key-press-event"})
        signals_.push_back(connect(view, input, [this](WebKitWebView*, GdkEvent*) -> gboolean {
            if (onUserInput)
                onUserInput();
            return FALSE;
        }));
    signals_.push_back(
        connect(view, "script-dialog", [this](WebKitWebView*, WebKitScriptDialog* dialog) -> gboolean {
            return scriptDialog(dialog);
        }));
    signals_.push_back(connect(view, "run-file-chooser",
                               [this](WebKitWebView*, WebKitFileChooserRequest* request) -> gboolean {
                                   return fileChooser(request);
                               }));
    const std::string received =
        std::string("script-message-with-reply-received::") + WebKitPageScripts::handler;
    signals_.push_back(
        connect(content_.get(), received.c_str(),
                [this](WebKitUserContentManager*, JSCValue* value,
                       WebKitScriptMessageReply* reply) -> gboolean { return message(value, reply); }));
    signals_.push_back(
        connect(webkit_web_view_get_context(view_.get()), "download-started",
                [this](WebKitWebContext*, WebKitDownload* download) { downloadStarted(download); }));
}

LoadError WebKitPageView::loadErrorOf(const GError* error) {
    if (!error)
        return {
            .kind = LoadError::Kind::other, .domain = "unknown", .code = 0, .description = "unknown error"};
    LoadError out{.kind = LoadError::Kind::other,
                  .domain = g_quark_to_string(error->domain),
                  .code = error->code,
                  .description = error->message ? error->message : ""};
    auto is = [error](GQuark domain, int code) { return g_error_matches(error, domain, code) != FALSE; };
    if (is(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        is(WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        is(WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
        is(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        out.kind = LoadError::Kind::ignored;
    } else if (error->domain == G_RESOLVER_ERROR ||
               is(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT)) {
        out.kind = LoadError::Kind::offline;
    } else if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_HOST_NOT_FOUND:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
            out.kind = LoadError::Kind::offline;
            break;
        default:
            break;
        }
    }
    return out;
}

// --- Questions from WebKit ------------------------------------------------------------------------------

gboolean WebKitPageView::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    const auto held = Ref<WebKitPolicyDecision>::retain(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* decided = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(decided);
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(decided);
        const char* url = webkit_uri_response_get_uri(response);
        const char* requestUrl = request ? webkit_uri_request_get_uri(request) : nullptr;
        const char* mime = webkit_uri_response_get_mime_type(response);
        NavigationResponse value{
            .requestUrl = requestUrl ? requestUrl : "",
            .url = url ? url : "",
            .mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decided) != FALSE,
            .http = isHttp(url),
            .status = static_cast<int>(webkit_uri_response_get_status_code(response)),
            .mimeType = mime ? mime : "",
            .canShow = webkit_response_policy_decision_is_mime_type_supported(decided) != FALSE,
            .contentDisposition = std::nullopt};
        if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
            if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition"))
                value.contentDisposition = disposition;
        auto answer = once<ResponsePolicy>([held](ResponsePolicy policy) {
            switch (policy) {
            case ResponsePolicy::allow:
                webkit_policy_decision_use(held.get());
                break;
            case ResponsePolicy::download:
                webkit_policy_decision_download(held.get());
                break;
            case ResponsePolicy::cancel:
                webkit_policy_decision_ignore(held.get());
                break;
            }
        });
        if (onNavigationResponse)
            onNavigationResponse(std::move(value), answer);
        else
            answer(ResponsePolicy::cancel);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto answer = once<ActionPolicy>([held](ActionPolicy policy) {
        switch (policy) {
        case ActionPolicy::allow:
            webkit_policy_decision_use(held.get());
            break;
        case ActionPolicy::download:
            webkit_policy_decision_download(held.get());
            break;
        case ActionPolicy::cancel:
            webkit_policy_decision_ignore(held.get());
            break;
        }
    });
    if (onNavigationAction)
        onNavigationAction(actionOf(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION), answer);
    else
        answer(ActionPolicy::cancel);
    return TRUE;
}

void WebKitPageView::newWindow(WebKitNavigationAction* action) {
    // No view is ever made: the request is carried out in this one, outside, or not at all.
    if (onNavigationAction)
        onNavigationAction(actionOf(action, true), [](ActionPolicy) {});
}

gboolean WebKitPageView::scriptDialog(WebKitScriptDialog* dialog) {
    const std::shared_ptr<WebKitScriptDialog> held(webkit_script_dialog_ref(dialog),
                                                   webkit_script_dialog_unref);
    const auto kind = kindOf(webkit_script_dialog_get_dialog_type(dialog));
    const char* asked = webkit_script_dialog_get_message(dialog);
    std::string_view message(asked ? asked : "");
    // Leaving the page is WebKit's own question, in its own words.
    const bool fromMainFrame = kind == PageDialog::Kind::beforeUnload || message.starts_with(dialogMark_);
    if (kind != PageDialog::Kind::beforeUnload)
        message.remove_prefix(fromMainFrame ? dialogMark_.size() : 0);
    PageDialog value{.kind = kind, .message = std::string(message), .defaultText = {}, .detail = {}};
    if (kind == PageDialog::Kind::prompt)
        if (const char* text = webkit_script_dialog_prompt_get_default_text(dialog))
            value.defaultText = text;
    // WebKit completes the dialog itself when its signal returns and the last reference goes, and
    // forgets it when it is closed: closed from inside the signal, WebKit would then release a dialog
    // it no longer has. An answer given at once is only set; a later one closes the dialog.
    const auto inSignal = std::make_shared<bool>(true);
    auto answer = once<PageDialogAnswer>([held, kind, inSignal](PageDialogAnswer given) {
        if (kind == PageDialog::Kind::confirm || kind == PageDialog::Kind::beforeUnload)
            webkit_script_dialog_confirm_set_confirmed(held.get(), given.confirmed);
        if (kind == PageDialog::Kind::prompt && given.confirmed && given.text)
            webkit_script_dialog_prompt_set_text(held.get(), given.text->c_str());
        if (!*inSignal)
            webkit_script_dialog_close(held.get());
    });
    if (!fromMainFrame) {
        answer(PageDialogAnswer::cancelled());
        if (onFrameRefusal)
            onFrameRefusal({.what = std::string(PageDialog::nameOf(kind)), .frame = {}});
    } else if (onDialog) {
        onDialog(std::move(value), answer);
    } else {
        answer(PageDialogAnswer::cancelled());
    }
    *inSignal = false;
    return TRUE;
}

gboolean WebKitPageView::fileChooser(WebKitFileChooserRequest* request) {
    const auto held = Ref<WebKitFileChooserRequest>::retain(request);
    FileChoice choice{.multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE,
                      .mimeTypes = {}};
    if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
        for (auto type = types; *type; ++type)
            choice.mimeTypes.emplace_back(*type);
    auto answer = once<std::optional<std::vector<std::filesystem::path>>>(
        [held](std::optional<std::vector<std::filesystem::path>> files) {
            if (!files || files->empty()) {
                webkit_file_chooser_request_cancel(held.get());
                return;
            }
            std::vector<const gchar*> paths;
            for (const auto& file : *files)
                paths.push_back(file.c_str());
            paths.push_back(nullptr);
            webkit_file_chooser_request_select_files(held.get(), paths.data());
        });
    if (onFileChooser)
        onFileChooser(std::move(choice), answer);
    else
        answer(std::nullopt);
    return TRUE;
}

gboolean WebKitPageView::message(JSCValue* value, WebKitScriptMessageReply* reply) {
    const std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                         webkit_script_message_reply_unref);
    const auto context = Ref<JSCContext>::retain(jsc_value_get_context(value));
    const auto kind = text(value, "kind", 16);
    auto replyWith = once<BridgeReply>([held, context](BridgeReply answer) {
        if (answer.error) {
            webkit_script_message_reply_return_error_message(held.get(), answer.error->c_str());
            return;
        }
        JSCValue* result =
            jsc_value_new_from_json(context.get(), answer.result ? answer.result->c_str() : "null");
        const auto owned = Ref<JSCValue>::adopt(result ? result : jsc_value_new_null(context.get()));
        webkit_script_message_reply_return_value(held.get(), owned.get());
    });
    if (kind == "bridge") {
        // The app's script leaves out a body too long in characters; one that is too long in bytes
        // only counts as too long all the same.
        auto body =
            flag(value, "oversized") ? std::nullopt : textWithin(value, "body", BridgeCommand::mostBytes);
        BridgeMessage message{.body = body.value_or(""), .frame = originOf(value), .oversized = !body};
        if (onBridgeMessage)
            onBridgeMessage(std::move(message), replyWith);
        else
            replyWith(BridgeReply::refusal("Not allowed here."));
        return TRUE;
    }
    if (kind == "link" && onFrameLink)
        onFrameLink({.url = text(value, "url", mostUrlBytes),
                     .targetsElsewhere = flag(value, "targetsElsewhere"),
                     .download = flag(value, "download"),
                     .form = flag(value, "form")});
    else if (kind == "refused" && onFrameRefusal)
        onFrameRefusal({.what = text(value, "what", 64), .frame = originOf(value)});
    replyWith(BridgeReply::value("null"));
    return TRUE;
}

std::optional<LoadError> WebKitPageView::cutShort(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response)
        return std::nullopt;
    // A compressed body's announced length says nothing of the bytes it unpacks to.
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
        if (const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
            encoding && g_ascii_strcasecmp(encoding, "identity") != 0)
            return std::nullopt;
    // No length announced reads as 0.
    const auto announced = webkit_uri_response_get_content_length(response);
    const auto received = webkit_download_get_received_data_length(download);
    if (announced == 0 || received >= announced)
        return std::nullopt;
    return LoadError{.kind = LoadError::Kind::offline,
                     .domain = g_quark_to_string(WEBKIT_DOWNLOAD_ERROR),
                     .code = WEBKIT_DOWNLOAD_ERROR_NETWORK,
                     .description = "The download ended after " + std::to_string(received) + " of " +
                                    std::to_string(announced) + " bytes."};
}

void WebKitPageView::downloadStarted(WebKitDownload* download) {
    if (webkit_download_get_web_view(download) != view_.get())
        return;
    const auto id = nextDownload_++;
    Download entry{.download = Ref<WebKitDownload>::retain(download), .signals = {}, .failed = false};
    entry.signals.push_back(connect(
        download, "decide-destination", [this, id](WebKitDownload* which, gchar* suggested) -> gboolean {
            const auto path =
                onDownloadDestination ? onDownloadDestination(id, suggested ? suggested : "") : std::nullopt;
            if (!path) {
                webkit_download_cancel(which);
                return TRUE;
            }
            webkit_download_set_allow_overwrite(which, FALSE);
            webkit_download_set_destination(which, path->c_str());
            return TRUE;
        }));
    entry.signals.push_back(connect(download, "failed", [this, id](WebKitDownload*, GError* error) {
        if (auto found = downloads_.find(id); found != downloads_.end())
            found->second.failed = true;
        if (onDownloadFailed)
            onDownloadFailed(id, loadErrorOf(error));
    }));
    // Also after a failure; only a download that did not fail is finished.
    entry.signals.push_back(connect(download, "finished", [this, id](WebKitDownload* which) {
        const auto found = downloads_.find(id);
        const bool failed = found == downloads_.end() || found->second.failed;
        if (found != downloads_.end())
            downloads_.erase(found);
        if (failed)
            return;
        if (auto shortfall = cutShort(which)) {
            // WebKit moved what it got into place; a part of a file is no file.
            if (const char* destination = webkit_download_get_destination(which)) {
                std::error_code ignored;
                std::filesystem::remove(destination, ignored);
            }
            Log::web.notice(shortfall->description);
            if (onDownloadFailed)
                onDownloadFailed(id, *shortfall);
            return;
        }
        if (onDownloadFinished)
            onDownloadFinished(id);
    }));
    downloads_.emplace(id, std::move(entry));
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* url = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (onDownloadStarted)
        onDownloadStarted({.id = id, .url = url ? url : ""});
}

// --- What the view is told ------------------------------------------------------------------------------

void WebKitPageView::load(const std::string& url) {
    webkit_web_view_load_uri(view_.get(), url.c_str());
}

void WebKitPageView::reload() {
    webkit_web_view_reload(view_.get());
}

void WebKitPageView::stop() {
    webkit_web_view_stop_loading(view_.get());
}

std::optional<std::string> WebKitPageView::address() const {
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (!uri || !*uri)
        return std::nullopt;
    return uri;
}

void WebKitPageView::scriptFinished(GObject* source, GAsyncResult* result, bool function,
                                    const std::function<void(ScriptResult)>& done) {
    Error error;
    auto* web = WEBKIT_WEB_VIEW(source);
    const auto value = Ref<JSCValue>::adopt(
        function ? webkit_web_view_call_async_javascript_function_finish(web, result, error.out())
                 : webkit_web_view_evaluate_javascript_finish(web, result, error.out()));
    if (!value) {
        done(ScriptError{.domain = error ? g_quark_to_string(error.get()->domain) : "unknown",
                         .code = error ? error.get()->code : 0,
                         .message = error.message()});
        return;
    }
    const GFreePtr<> json(jsc_value_to_json(value.get(), 0));
    done(std::string(json ? json.get() : "null"));
}

void WebKitPageView::evaluate(const std::string& script, std::function<void(ScriptResult)> done) {
    // The answer comes even when the view is gone by then: whoever waits for it is never left waiting.
    const auto ready = onReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
        scriptFinished(source, result, false, done);
    });
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, nullptr, nullptr, cancellable_.get(),
                                        ready.callback, ready.data);
}

void WebKitPageView::callFunction(const std::string& body, std::map<std::string, std::string> textArguments,
                                  std::function<void(ScriptResult)> done) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : textArguments)
        g_variant_builder_add(&arguments, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
    const auto ready = onReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
        scriptFinished(source, result, true, done);
    });
    webkit_web_view_call_async_javascript_function(view_.get(), body.c_str(), -1,
                                                   g_variant_builder_end(&arguments), nullptr, nullptr,
                                                   cancellable_.get(), ready.callback, ready.data);
}

void WebKitPageView::setStyleScript(const std::string& source) {
    if (style_)
        webkit_user_content_manager_remove_script(content_.get(), style_.get());
    style_.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_.get(), style_.get());
    if (address())
        evaluate(source, [](ScriptResult) {});
}

double WebKitPageView::zoom() const {
    return webkit_web_view_get_zoom_level(view_.get());
}

void WebKitPageView::setZoom(double zoom) {
    webkit_web_view_set_zoom_level(view_.get(), zoom);
}

void WebKitPageView::download(const std::string& url) {
    const auto download = Ref<WebKitDownload>::adopt(webkit_web_view_download_uri(view_.get(), url.c_str()));
    if (!download)
        Log::web.error("download not started: " + url);
}

void WebKitPageView::editingCommand(const std::string& command) {
    webkit_web_view_execute_editing_command(view_.get(), command.c_str());
}

GtkWindow* WebKitPageView::window() const {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_.get()));
    return top && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// --- Dialogs ---------------------------------------------------------------------------------------------

namespace {

// A dialog of the page belongs to the window that holds the view (the panel, the full-screen window):
// modal for that window alone, in a window group of its own so that the app's other windows never
// wait for it, and shown only while that window is, so that it cannot sit hidden under another window
// of the app. With no window it stands free, above the others, and blocks nothing. Either way it is
// a dialog to the window manager, without minimise or maximise.
void showOver(GtkWindow* parent, GtkWidget* dialog) {
    auto* window = GTK_WINDOW(dialog);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    connect(dialog, "realize", dialog, [](GtkWidget* realized) {
        gdk_window_set_functions(
            gtk_widget_get_window(realized),
            static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
    });
    if (!parent) {
        const auto group = Ref<GtkWindowGroup>::adopt(gtk_window_group_new());
        gtk_window_group_add_window(group.get(), window);
        gtk_window_set_keep_above(window, TRUE);
        gtk_widget_show_all(dialog);
        return;
    }
    if (!gtk_window_has_group(parent)) {
        const auto group = Ref<GtkWindowGroup>::adopt(gtk_window_group_new());
        gtk_window_group_add_window(group.get(), parent);
    }
    gtk_window_group_add_window(gtk_window_get_group(parent), window);
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_modal(window, TRUE);
    connect(parent, "map", dialog, [dialog](GtkWidget*) { gtk_widget_show_all(dialog); });
    connect(parent, "unmap", dialog, [dialog](GtkWidget*) { gtk_widget_hide(dialog); });
    if (gtk_widget_get_mapped(GTK_WIDGET(parent)))
        gtk_widget_show_all(dialog);
}

} // namespace

void WebKitPageView::present(PageDialog dialog, std::function<void(PageDialogAnswer)> done) {
    GtkWidget* box = gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_OTHER,
                                            GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    if (!dialog.detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", dialog.detail.c_str());
    if (dialog.kind != PageDialog::Kind::alert)
        gtk_dialog_add_button(GTK_DIALOG(box), "Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    GtkWidget* entry = nullptr;
    if (dialog.kind == PageDialog::Kind::prompt) {
        entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), dialog.defaultText.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_widget_set_size_request(entry, 260, 24);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry);
    }
    gtk_window_set_title(GTK_WINDOW(box), "Pelloro");
    auto answer = once<PageDialogAnswer>(std::move(done));
    // A dialog that goes without an answer (its window closed with it) answers as cancelled, so the
    // page never waits for good.
    connect(box, "destroy", box, [answer](GtkWidget*) { answer(PageDialogAnswer::cancelled()); });
    connect(box, "response", box, [answer, entry](GtkDialog* which, gint response) {
        PageDialogAnswer given{.confirmed = response == GTK_RESPONSE_OK, .text = std::nullopt};
        if (entry && given.confirmed)
            given.text = gtk_entry_get_text(GTK_ENTRY(entry));
        answer(std::move(given));
        gtk_widget_destroy(GTK_WIDGET(which));
    });
    showOver(window(), box);
}

void WebKitPageView::chooseFiles(
    FileChoice choice, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
    GtkWidget* chooser =
        gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* files = GTK_FILE_CHOOSER(chooser);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_select_multiple(files, choice.multiple);
    if (!choice.mimeTypes.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        for (const auto& type : choice.mimeTypes)
            gtk_file_filter_add_mime_type(filter, type.c_str());
        gtk_file_chooser_set_filter(files, filter);
    }
    auto answer = once<std::optional<std::vector<std::filesystem::path>>>(std::move(done));
    connect(chooser, "destroy", chooser, [answer, weak = weak_.get()](GtkWidget* which) {
        answer(std::nullopt);
        if (auto* self = weak.get())
            std::erase(self->choosers_, which);
    });
    connect(chooser, "response", chooser, [answer](GtkDialog* dialog, gint response) {
        std::optional<std::vector<std::filesystem::path>> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
            chosen.emplace();
            GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
            for (GSList* name = names; name; name = name->next)
                chosen->emplace_back(static_cast<const char*>(name->data));
            g_slist_free_full(names, g_free);
        }
        answer(std::move(chosen));
        gtk_widget_destroy(GTK_WIDGET(dialog));
    });
    choosers_.push_back(chooser);
    showOver(window(), chooser);
}

} // namespace pelloro
