// The web view on Linux: the one owner of the WebKitWebView, which connects every WebKit signal in one
// place and turns each into the plain value of Platform/WebView.h; it decides nothing itself.
//
//   WebKitDataStore store(WebKitDataStore::defaultFolders());
//   auto view = std::make_unique<WebKitPageView>(store, WebKitPageView::Options{.userAgentSuffix = ...});
//   GtkWidget* widget = GtkNativeView::widgetOf(view->view());
//
// The view is made with full screen from the page turned off, autoplay denied, the page colour
// underneath, the user agent WebKit's own followed by the app's suffix, and the scripts of
// WebKitPageScripts.h in every frame (the bridge relay and what frames inside the page may not do).
//
// Every WebKit question (policy decisions, script dialogs, file choosers, bridge messages) is kept
// until app code answers it, and answered exactly once; a download's destination is asked for when
// WebKit asks. The widget is held for the life of this object, so it survives being moved between
// windows. Its dialogs are transient for whatever window holds the view at that moment and modal for
// that window alone, shown while it is, without a nested main loop. Only the main frame's page
// dialogs reach app code: WebKit does not say which frame asks, so the main frame's carry a mark no
// other frame has (WebKitPageScripts::mainFrameDialogs), and the others are refused at once.
//
// Threading: main thread only; every callback arrives on the default main context.
#pragma once

#include "Platform/Linux/GtkNativeView.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/WebKitDataStore.h"
#include "Platform/WeakPtr.h"
#include "Platform/WebView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace pelloro {

class WebKitPageView final : public WebView {
public:
    struct Options {
        // What follows WebKit's own user agent.
        std::string userAgentSuffix;
        // The colour under the page, components 0 to 1.
        double red = 1;
        double green = 1;
        double blue = 1;
    };

    WebKitPageView(WebKitDataStore& store, Options options);
    ~WebKitPageView() override;
    WebKitPageView(const WebKitPageView&) = delete;
    WebKitPageView& operator=(const WebKitPageView&) = delete;

    void load(const std::string& url) override;
    void reload() override;
    void stop() override;
    std::optional<std::string> address() const override;
    void evaluate(const std::string& script, std::function<void(ScriptResult)> done) override;
    void callFunction(const std::string& body, std::map<std::string, std::string> textArguments,
                      std::function<void(ScriptResult)> done) override;
    void setStyleScript(const std::string& source) override;
    double zoom() const override;
    void setZoom(double zoom) override;
    void download(const std::string& url) override;
    void editingCommand(const std::string& command) override;
    void present(PageDialog dialog, std::function<void(PageDialogAnswer)> done) override;
    void chooseFiles(FileChoice choice,
                     std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
    NativeView& view() override { return native_; }

    WebKitWebView* webView() const { return view_.get(); }
    // The window that holds the view now, when it is in one.
    GtkWindow* window() const;

    // A WebKit or GLib error sorted into the kinds of LoadError.
    static LoadError loadErrorOf(const GError* error);

private:
    class Native final : public GtkNativeView {
    public:
        explicit Native(WebKitPageView& owner) : owner_(owner) {}
        GtkWidget* widget() const override { return GTK_WIDGET(owner_.view_.get()); }

    private:
        WebKitPageView& owner_;
    };
    struct Download {
        Ref<WebKitDownload> download;
        std::vector<SignalConnection> signals;
        bool failed = false;
    };

    static std::string newDialogMark();
    void connectSignals();
    gboolean decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void newWindow(WebKitNavigationAction* action);
    gboolean scriptDialog(WebKitScriptDialog* dialog);
    gboolean fileChooser(WebKitFileChooserRequest* request);
    gboolean message(JSCValue* value, WebKitScriptMessageReply* reply);
    void downloadStarted(WebKitDownload* download);
    // The failure of a download that WebKit calls finished though it got fewer bytes than announced.
    static std::optional<LoadError> cutShort(WebKitDownload* download);
    static void scriptFinished(GObject* source, GAsyncResult* result, bool function,
                               const std::function<void(ScriptResult)>& done);

    // Marks the main frame's dialogs (WebKitPageScripts::mainFrameDialogs); made anew for each view.
    const std::string dialogMark_ = newDialogMark();
    Ref<WebKitUserContentManager> content_;
    Ref<WebKitWebView> view_;
    Owned<WebKitUserScript, webkit_user_script_unref> style_;
    Native native_{*this};
    // Loads that failed are reported as failures, not as finished.
    bool loadFailed_ = false;
    std::map<std::uint64_t, Download> downloads_;
    std::uint64_t nextDownload_ = 1;
    // The file choosers open now, until they are destroyed.
    std::vector<GtkWidget*> choosers_;
    Ref<GCancellable> cancellable_;
    std::vector<SignalConnection> signals_;

    WeakPtrFactory<WebKitPageView> weak_{this}; // last
};

} // namespace pelloro
