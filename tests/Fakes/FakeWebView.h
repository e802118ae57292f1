// A web view for web controller tests: it records what it is told (loads, scripts, dialogs shown) and
// lets the test play what the page and WebKit do (a load finishing or failing, a navigation to decide,
// a dialog, a bridge message), keeping each answer for the test to read.
//
//   FakeWebView view;
//   controller.load("https://app.example/inbox");
//   view.commit("https://app.example/inbox");
//   view.finish();
//   EXPECT_EQ(view.act({.url = "mailto:a@b", .type = NavigationAction::Type::linkClick}),
//             ActionPolicy::cancel);
//
// Scripts wait until the test answers them (`answerScript`), as the page answers later. Main thread
// only.
#pragma once

#include "Platform/WebView.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelloro {

class FakeWebView final : public WebView {
public:
    void load(const std::string& url) override;
    void reload() override;
    void stop() override { ++stops; }
    std::optional<std::string> address() const override { return shown; }
    void evaluate(const std::string& script, std::function<void(ScriptResult)> done) override;
    void callFunction(const std::string& body, std::map<std::string, std::string> textArguments,
                      std::function<void(ScriptResult)> done) override;
    void setStyleScript(const std::string& source) override;
    double zoom() const override { return zoomFactor; }
    void setZoom(double zoom) override { zoomFactor = zoom; }
    void download(const std::string& url) override { downloads.push_back(url); }
    void editingCommand(const std::string& command) override { commands.push_back(command); }
    void present(PageDialog dialog, std::function<void(PageDialogAnswer)> done) override;
    void chooseFiles(FileChoice choice,
                     std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
    NativeView& view() override { return native; }

    // --- What the test plays ---

    // The main frame shows `url` now (as an in-page navigation would, too).
    void commit(const std::string& url);
    void finish();
    void fail(LoadError error);
    void endProcess(std::string reason = "crashed");
    // Asks the controller about a navigation, a response, a dialog or a file choice; the answer it
    // gave, or none while it has not answered.
    std::optional<ActionPolicy> act(NavigationAction action);
    std::optional<ResponsePolicy> respond(NavigationResponse response);
    std::optional<PageDialogAnswer> askDialog(PageDialog dialog);
    std::optional<std::optional<std::vector<std::filesystem::path>>> askFiles(FileChoice choice);
    // Posts `body` to the bridge from `frame`; the reply, or none while it has not come.
    std::optional<BridgeReply> post(const std::string& body, FrameOrigin frame);
    // Keeps the reply callable instead, for the test to look at later.
    void postKeeping(const std::string& body, FrameOrigin frame, std::optional<BridgeReply>& reply);

    static BridgeMessage carried(const std::string& body, FrameOrigin frame);

    // Answers the oldest script still waiting; false when none waits.
    bool answerScript(ScriptResult result);

    struct Script {
        std::string source;
        // Empty for `evaluate`.
        std::map<std::string, std::string> arguments;
        bool function = false;
        std::function<void(ScriptResult)> done;
    };
    struct Shown {
        PageDialog dialog;
        std::function<void(PageDialogAnswer)> done;
    };

    std::optional<std::string> shown;
    std::vector<std::string> loads;
    int reloads = 0;
    int stops = 0;
    std::vector<Script> scripts;
    std::vector<std::string> styleScripts;
    // Style scripts run at once in the page shown (one per `setStyleScript` with a page shown).
    int styleRuns = 0;
    double zoomFactor = 1.0;
    std::vector<std::string> downloads;
    std::vector<std::string> commands;
    std::vector<Shown> dialogs;
    std::vector<std::function<void(std::optional<std::vector<std::filesystem::path>>)>> fileChoosers;
    NativeView native;
};

} // namespace pelloro
