// The one web view that shows the service's web application, as plain values: what it asks (every
// navigation, response, new window, download, page dialog and bridge message) and what it is told
// (load, reload, run a script, show a dialog). The web controller takes every decision; the view only
// carries it out.
//
//   view.onNavigationAction = [this](NavigationAction action, auto answer) { answer(decide(action)); };
//   view.onLoadFinished = [this] { loaded(); };
//   view.load(base + "/inbox");
//
// Every question is answered exactly once through the callable it comes with, at once or later; an
// unanswered question keeps the page waiting, so a callback that is not set gets the cautious answer
// (cancel, refuse, no files).
//
// What the page may not do by itself is settled before it reaches app code: frames other than the
// main frame cannot open page dialogs or windows (they are answered as cancelled, and reported as
// `onFrameRefusal`), and bridge messages come with the origin and frame the page cannot fake.
//
// Threading: main thread only; every callback arrives there. The Linux implementation is
// Platform/Linux/WebKitPageView.h, the tests' tests/Fakes/FakeWebView.h.
#pragma once

#include "Platform/NativeView.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelloro {

// Why a load of the main frame failed. `kind` sorts the platform's error: `ignored` for loads that were
// only called off (cancelled, interrupted by a policy decision, handed to a plug-in), `offline` for
// failures of the network (no route, no name, refused, timed out), `other` for the rest.
struct LoadError {
    enum class Kind { ignored, offline, other };
    Kind kind = Kind::other;
    std::string domain{};
    std::int64_t code = 0;
    std::string description{};

    friend bool operator==(const LoadError&, const LoadError&) = default;
};

// A navigation the page or the user started, or a request for a new window.
struct NavigationAction {
    enum class Type { linkClick, formSubmit, backForward, reload, formResubmit, other };
    // Empty when the request has no address.
    std::string url{};
    Type type = Type::other;
    bool userGesture = false;
    // A request for a new window (a link's target, `window.open`); the view never makes one.
    bool newWindow = false;
    bool redirect = false;
};
enum class ActionPolicy { allow, cancel, download };

// The response to a navigation, before the view shows it.
struct NavigationResponse {
    // The address the navigation asked for, and the one that answered (after redirects).
    std::string requestUrl{};
    std::string url{};
    // The main frame's own document, not a resource or a frame inside it.
    bool mainFrame = false;
    bool http = false;
    int status = 0;
    std::string mimeType{};
    bool canShow = true;
    std::optional<std::string> contentDisposition{};
};
enum class ResponsePolicy { allow, download, cancel };

// A link the user activated, or a form the user sent, in the main frame; it reaches the web
// controller before the navigation it starts, which says nothing of its frame itself.
struct FrameLink {
    std::string url{};
    // The link or form names another frame or a new window as its target.
    bool targetsElsewhere = false;
    // The link has the download attribute.
    bool download = false;
    bool form = false;
};

// A frame of the page and its origin, as the view knows it (never as the page says).
struct FrameOrigin {
    bool mainFrame = false;
    std::string scheme{};
    std::string host{};
    // 0 when the address names no port.
    int port = 0;

    friend bool operator==(const FrameOrigin&, const FrameOrigin&) = default;
};

// Something a frame other than the main frame tried and was refused: "alert", "confirm", "prompt",
// "window", "file chooser".
struct FrameRefusal {
    std::string what{};
    FrameOrigin frame{};
};

// A message the page posted to the bridge: its body as JSON text and where it came from. A body longer
// than BridgeCommand::mostBytes is not carried at all: `body` is then empty and `oversized` set.
struct BridgeMessage {
    std::string body{};
    FrameOrigin frame{};
    bool oversized = false;
};
// The bridge's answer: a result as JSON text, or an error text that rejects the page's promise.
struct BridgeReply {
    std::optional<std::string> result{};
    std::optional<std::string> error{};

    static BridgeReply value(std::string json) { return {std::move(json), std::nullopt}; }
    static BridgeReply refusal(std::string text) { return {std::nullopt, std::move(text)}; }
};

// A dialog of the page (alert, confirm, prompt, leaving the page), or one of the app's own about the
// page (`detail` then carries the secondary text).
struct PageDialog {
    enum class Kind { alert, confirm, prompt, beforeUnload };
    Kind kind = Kind::alert;
    std::string message{};
    std::string defaultText{};
    std::string detail{};

    // "alert", "confirm", "prompt", "leave page": for the log.
    static std::string_view nameOf(Kind kind) {
        switch (kind) {
        case Kind::alert:
            return "alert";
        case Kind::confirm:
            return "confirm";
        case Kind::prompt:
            return "prompt";
        case Kind::beforeUnload:
            break;
        }
        return "leave page";
    }
};
struct PageDialogAnswer {
    // OK (confirm, prompt, leaving the page).
    bool confirmed = false;
    // A prompt's text, when confirmed.
    std::optional<std::string> text{};

    static PageDialogAnswer cancelled() { return {}; }
};

// The page's file input asks for files.
struct FileChoice {
    bool multiple = false;
    std::vector<std::string> mimeTypes{};
};

// A download the view started: its own id and the address it fetches.
struct DownloadStart {
    std::uint64_t id = 0;
    std::string url{};
};

// A script's completion value as JSON text ("null" for none), or why it failed.
struct ScriptError {
    std::string domain{};
    std::int64_t code = 0;
    std::string message{};
};
using ScriptResult = std::variant<std::string, ScriptError>;

class WebView {
public:
    virtual ~WebView() = default;

    // --- What the view is told ---

    virtual void load(const std::string& url) = 0;
    // Reloads the shown page in place.
    virtual void reload() = 0;
    // Stops the load under way; the view reports it as an ignored failure.
    virtual void stop() = 0;
    // The address of the main frame now; none before the first load.
    virtual std::optional<std::string> address() const = 0;

    // Runs `script` in the main frame, in the page's own world, and hands over its completion value.
    virtual void evaluate(const std::string& script, std::function<void(ScriptResult)> done) = 0;
    // Runs `body` as an asynchronous function of the main frame, in the page's own world, with each
    // entry of `textArguments` bound to its name as a string, and hands over what its promise gives.
    virtual void callFunction(const std::string& body, std::map<std::string, std::string> textArguments,
                              std::function<void(ScriptResult)> done) = 0;
    // The script that styles the page: run at document start in the main frame of every page from now
    // on (replacing the one set before), and at once in the page shown, if any.
    virtual void setStyleScript(const std::string& source) = 0;

    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
    // Downloads `url` as if the page had asked for it; `onDownloadStarted` follows.
    virtual void download(const std::string& url) = 0;
    // One of the Edit menu's commands ("Copy", "Paste"...), for the page.
    virtual void editingCommand(const std::string& command) = 0;

    // Shows `dialog` over the window that holds the view now (free-standing when none does), without
    // waiting for it; `done` gets the user's answer.
    virtual void present(PageDialog dialog, std::function<void(PageDialogAnswer)> done) = 0;
    // Lets the user choose files for the page; `done` gets their paths, or none when cancelled.
    virtual void chooseFiles(FileChoice choice,
                             std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) = 0;

    // The view as the windows that hold it see it.
    virtual NativeView& view() = 0;

    // --- What the view asks and reports ---

    // The main frame finished loading, or a load of it failed (also after it committed).
    std::function<void()> onLoadFinished;
    std::function<void(LoadError)> onLoadFailed;
    // The main frame shows a new document (`url`); a failure may still follow.
    std::function<void(std::string url)> onLoadCommitted;
    // The process that ran the page ended by itself (`reason`: "crashed", "memory").
    std::function<void(std::string reason)> onProcessEnded;

    std::function<void(NavigationAction, std::function<void(ActionPolicy)>)> onNavigationAction;
    std::function<void(NavigationResponse, std::function<void(ResponsePolicy)>)> onNavigationResponse;
    std::function<void(FrameLink)> onFrameLink;
    // The user pressed a mouse button or a key in the view: a new gesture of the user's, which the
    // page cannot make.
    std::function<void()> onUserInput;
    std::function<void(FrameRefusal)> onFrameRefusal;

    std::function<void(DownloadStart)> onDownloadStarted;
    // Where download `id` goes, given the name the server suggests; none cancels it.
    std::function<std::optional<std::filesystem::path>(std::uint64_t id, std::string suggestedName)>
        onDownloadDestination;
    std::function<void(std::uint64_t id)> onDownloadFinished;
    std::function<void(std::uint64_t id, LoadError error)> onDownloadFailed;

    std::function<void(PageDialog, std::function<void(PageDialogAnswer)>)> onDialog;
    std::function<void(FileChoice, std::function<void(std::optional<std::vector<std::filesystem::path>>)>)>
        onFileChooser;

    std::function<void(BridgeMessage, std::function<void(BridgeReply)>)> onBridgeMessage;
};

} // namespace pelloro
