/*
 * What the controller asks for is appended to public lists, with its completion callback where it
 * has one, and waits there for the test. In the other direction, the test's calls run the
 * controller's handlers directly and skip those that are unset. The asking methods pass a callback
 * that fills a slot and return what the slot holds once the handler returns, so a later answer
 * does not show in that result.
 */
#include "Fakes/FakeWebView.h"

#include "PelloroCore/BridgeCommand.h"

#include <memory>

namespace pelloro {

void FakeWebView::load(const std::string& url) {
    loads.push_back(url);
}

void FakeWebView::reload() {
    ++reloads;
}

void FakeWebView::evaluate(const std::string& script, std::function<void(ScriptResult)> done) {
    // Shares one list with callFunction, so answerScript takes both kinds in the order they were
    // made.
    scripts.push_back({script, {}, false, std::move(done)});
}

void FakeWebView::callFunction(const std::string& body, std::map<std::string, std::string> textArguments,
                               std::function<void(ScriptResult)> done) {
    scripts.push_back({body, std::move(textArguments), true, std::move(done)});
}

void FakeWebView::setStyleScript(const std::string& source) {
    styleScripts.push_back(source);
    if (shown)
        ++styleRuns;
}

void FakeWebView::present(PageDialog dialog, std::function<void(PageDialogAnswer)> done) {
    dialogs.push_back({std::move(dialog), std::move(done)});
}

void FakeWebView::chooseFiles(FileChoice,
                              std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
    fileChoosers.push_back(std::move(done));
}

void FakeWebView::commit(const std::string& url) {
    // Set before the handler runs, so a handler that calls address already gets the new page.
    shown = url;
    if (onLoadCommitted)
        onLoadCommitted(url);
}

void FakeWebView::finish() {
    if (onLoadFinished)
        onLoadFinished();
}

void FakeWebView::fail(LoadError error) {
    if (onLoadFailed)
        onLoadFailed(std::move(error));
}

void FakeWebView::endProcess(std::string reason) {
    if (onProcessEnded)
        onProcessEnded(std::move(reason));
}

// Answers are kept in shared slots: a controller that answers later must not write into a gone frame.
std::optional<ActionPolicy> FakeWebView::act(NavigationAction action) {
    auto answer = std::make_shared<std::optional<ActionPolicy>>();
    if (onNavigationAction)
        onNavigationAction(std::move(action), [answer](ActionPolicy policy) { *answer = policy; });
    return *answer;
}

std::optional<ResponsePolicy> FakeWebView::respond(NavigationResponse response) {
    auto answer = std::make_shared<std::optional<ResponsePolicy>>();
    if (onNavigationResponse)
        onNavigationResponse(std::move(response), [answer](ResponsePolicy policy) { *answer = policy; });
    return *answer;
}

std::optional<PageDialogAnswer> FakeWebView::askDialog(PageDialog dialog) {
    auto answer = std::make_shared<std::optional<PageDialogAnswer>>();
    if (onDialog)
        onDialog(std::move(dialog), [answer](PageDialogAnswer given) { *answer = std::move(given); });
    return *answer;
}

std::optional<std::optional<std::vector<std::filesystem::path>>> FakeWebView::askFiles(FileChoice choice) {
    // The outer optional tells whether an answer came, the inner one is the answer: a handler that
    // answers nullopt gives a filled result holding nullopt, not an empty one.
    auto answer = std::make_shared<std::optional<std::optional<std::vector<std::filesystem::path>>>>();
    if (onFileChooser)
        onFileChooser(std::move(choice),
                      [answer](std::optional<std::vector<std::filesystem::path>> files) { *answer = files; });
    return *answer;
}

// As the real view carries it: a body too long to read is not carried at all.
BridgeMessage FakeWebView::carried(const std::string& body, FrameOrigin frame) {
    // A body of exactly mostBytes is still carried; one byte more arrives empty and marked
    // oversized.
    if (body.size() > BridgeCommand::mostBytes)
        return {.body = {}, .frame = std::move(frame), .oversized = true};
    return {.body = body, .frame = std::move(frame), .oversized = false};
}

std::optional<BridgeReply> FakeWebView::post(const std::string& body, FrameOrigin frame) {
    auto reply = std::make_shared<std::optional<BridgeReply>>();
    if (onBridgeMessage)
        onBridgeMessage(carried(body, std::move(frame)),
                        [reply](BridgeReply given) { *reply = std::move(given); });
    return *reply;
}

void FakeWebView::postKeeping(const std::string& body, FrameOrigin frame, std::optional<BridgeReply>& reply) {
    // The callback writes through the reference, so `reply` must outlive every copy of the
    // callback the handler keeps.
    if (onBridgeMessage)
        onBridgeMessage(carried(body, std::move(frame)),
                        [&reply](BridgeReply given) { reply = std::move(given); });
}

bool FakeWebView::answerScript(ScriptResult result) {
    for (auto& script : scripts) {
        if (script.done) {
            // Emptied before the call, which marks the entry as answered while it stays in the
            // list. The callback may also evaluate another script, which can reallocate scripts,
            // so the entry is not touched afterwards.
            auto done = std::exchange(script.done, nullptr);
            done(std::move(result));
            return true;
        }
    }
    return false;
}

} // namespace pelloro
