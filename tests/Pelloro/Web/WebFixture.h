// The web controller on fakes: a fake web view, virtual time, the network and wake monitors, the HTTP
// client for the page version, the URI launcher and the Downloads folder (a temporary one), with the
// reports since `reported.forget()`.
//
//   class LoadingTest : public WebFixture {};
//   TEST_F(LoadingTest, ...) { loadInbox(); view().fail(offline()); ... }
#pragma once

#include "Fakes/FakeDownloadedFiles.h"
#include "Fakes/FakeHttpClient.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeNetworkMonitor.h"
#include "Fakes/FakeUriLauncher.h"
#include "Fakes/FakeWakeMonitor.h"
#include "Fakes/FakeWebView.h"
#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/WebViewController.h"
#include "Support/ReportsSince.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace pelloro::testing {

// Without a slash at the end, because paths are added to it as "/inbox".
inline const std::string base = "https://app.pelloro.example";
inline const std::string inbox = base + "/inbox";

// The main frame's report of the user's click on a link to `url`.
inline FrameLink clicked(std::string url) {
    return {.url = std::move(url), .targetsElsewhere = false, .download = false, .form = false};
}

class WebFixture : public ::testing::Test {
public:
    WebFixture() {
        // The process id keeps test processes that run side by side apart, and the counter does so
        // for fixtures within one process: the third fixture of process 4711 uses
        // pelloro-web-4711-3.
        downloads = std::filesystem::temp_directory_path() /
                    ("pelloro-web-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        // An earlier process with the same id may have left its folder behind.
        std::filesystem::remove_all(downloads);
        files = std::make_unique<FakeDownloadedFiles>(downloads);
    }
    ~WebFixture() override {
        // The controller goes while the fakes it refers to and its folder still exist.
        web.reset();
        // With an error code the removal does not throw for file errors, which would end the
        // process from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(downloads, ignored);
    }

    // Makes the controller; settings may be changed before.
    WebViewController& make() {
        auto fake = std::make_unique<FakeWebView>();
        // The controller takes ownership of the view, so this plain pointer is kept for the tests.
        // It is good until that controller goes.
        view_ = fake.get();
        // When there is a controller already, the new one is built before the old one is
        // destroyed. Tests that must not have both at once reset `web` first.
        web = std::make_unique<WebViewController>(model, std::move(fake),
                                                  WebViewController::Services{.queue = queue,
                                                                              .http = http,
                                                                              .network = network,
                                                                              .wake = wake,
                                                                              .reporter = reporter,
                                                                              .launcher = launcher,
                                                                              .files = *files},
                                                  settings);
        return *web;
    }
    FakeWebView& view() { return *view_; }

    // The inbox loaded and shown.
    void loadInbox(const std::string& address = inbox) {
        // A controller that exists is used again with its state, so loading twice in a test acts
        // like a user who navigates.
        if (!web)
            make();
        web->load(address);
        // The fake loads nothing by itself: the test plays the engine's part, first the commit of
        // the address and then the finish.
        view().commit(address);
        view().finish();
        // Reports made while loading are dropped, so a test about those has to go through the
        // steps itself.
        reported.forget();
    }
    void show(bool visible = true) { model.panelVisible.set(visible); }

    static LoadError error(LoadError::Kind kind) {
        switch (kind) {
        case LoadError::Kind::ignored:
            return {kind, "WebKitNetworkError", 302, "Load request cancelled"};
        case LoadError::Kind::offline:
            return {kind, "g-resolver-error-quark", 0, "Error resolving \u201capp.pelloro.example\u201d"};
        case LoadError::Kind::other:
            // Leaves the switch so that the last return serves this kind, and the function returns
            // a value for any kind passed in.
            break;
        }
        return {kind, "g-tls-error-quark", 1, "Unacceptable TLS certificate"};
    }

    // For tests that care about one report and not about the others made beside it.
    bool reportedName(const std::string& name) const {
        for (const auto& event : reported.events())
            if (event.name == name)
                return true;
        return false;
    }

    FakeMainQueue queue;
    FakeHttpClient http;
    FakeNetworkMonitor network{true};
    FakeWakeMonitor wake;
    Reporter reporter;
    // Declared after the reporter it reads from.
    ReportsSince reported{reporter};
    // The launcher's work goes through the queue and so does not run inside the call that opens an
    // address.
    FakeUriLauncher launcher{[this](std::function<void()> work) { queue.post(std::move(work)); }};
    std::filesystem::path downloads;
    std::unique_ptr<FakeDownloadedFiles> files;
    AppModel model;
    WebViewController::Settings settings{.base = base,
                                         .serviceHost = "app.pelloro.example",
                                         .zoom = 1.0,
                                         .pageStyle = std::string("body { color: red; }"),
                                         .pageNews = std::string("return { done: true };"),
                                         .pageState = std::string("({ path: location.pathname })")};
    // Declared after the fakes, the model and the files it refers to, so that even without the
    // reset in the destructor it would be destroyed before them.
    std::unique_ptr<WebViewController> web;

private:
    // Owned by `web`: it is left pointing at nothing once `web` is reset, until make() sets it
    // again.
    FakeWebView* view_ = nullptr;
    static inline int made = 0;
};

} // namespace pelloro::testing
