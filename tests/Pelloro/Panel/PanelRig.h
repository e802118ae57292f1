// The panel and full-screen controllers on fake windows, with virtual time: what the panel tests share.
//
//   struct MyTest : PanelRig { ... };
//   show();                  // a hidden panel shown by the shortcut, its fade-in finished
//   window().userClicksElsewhere();
//   queue.runPending();
#pragma once

#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeFullScreenWindow.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakePanelContent.h"
#include "Fakes/FakePanelWindow.h"
#include "Fakes/FakeScreens.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWorkspace.h"
#include "Fakes/RecordingControllers.h"
#include "Pelloro/Panel/InboxFullScreen.h"
#include "Pelloro/Panel/InboxPanel.h"
#include "Support/ReportsSince.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace pelloro {

// Builds the panel and full-screen controllers over fakes that share one model, one virtual clock
// and one call log, so that a test can act on a window and read the effect elsewhere. A test first
// sets the stored settings and screens, then calls make(), and only after that uses show(),
// window() or `content`. Calling make() again gives a new pair of controllers: the settings, the
// clock and the model stay, except that panelVisible goes back to false, while the windows, the
// call log and the reports start afresh.
class PanelRig : public ::testing::Test {
public:
    PanelRig() { queue.advance(Seconds(100)); }

    // Makes the controllers; a test sets the stored settings and the screens before.
    void make(bool withFullScreen = true) {
        // The full-screen controller was built on a reference to the panel, so it has to go first.
        // Both go before the window fakes they got their makers from are replaced.
        fullScreen.reset();
        panel.reset();
        windows = {};
        fullScreenWindows = {};
        model.panelVisible.set(false);
        panel = std::make_unique<InboxPanel>(model, web,
                                             InboxPanel::Services{
                                                 .queue = queue,
                                                 .settings = settings,
                                                 .reporter = reporter,
                                                 .workspace = workspace,
                                                 .screens = screens,
                                                 .spaces = spaces,
                                                 .makeWindow = windows.maker(),
                                                 .makeContent =
                                                     [this](NativeView&) {
                                                         auto made = std::make_unique<FakePanelContent>();
                                                         // The panel owns the content; this plain pointer
                                                         // lets tests look at it and is good only as long as
                                                         // the panel keeps it.
                                                         content = made.get();
                                                         return made;
                                                     },
                                                 .serviceBase = "https://app.pelloro.example",
                                             });
        if (withFullScreen) {
            fullScreen = std::make_unique<InboxFullScreen>(model, web, *panel,
                                                           InboxFullScreen::Services{
                                                               .queue = queue,
                                                               .reporter = reporter,
                                                               .spaces = spaces,
                                                               .makeWindow = fullScreenWindows.maker(),
                                                           });
            panel->setFullScreen(fullScreen->asWeak());
        }
        // Building the controllers may already log calls and reports. They are dropped here so
        // that a test sees only what it causes itself.
        log->clear();
        reports.forget();
    }

    FakePanelWindow& window() { return windows.last(); }
    FakeFullScreenWindow& fullScreenWindow() { return fullScreenWindows.last(); }

    // A show by the shortcut of a hidden panel, its fade finished and its first frame painted.
    void show(const std::string& source = "shortcut") {
        panel->toggle(source, {queue.now(), 77});
        window().finishFade();
        window().paint();
    }

    std::vector<std::string> calls() const { return *log; }
    void clearCalls() { log->clear(); }

    CapturingLogSink::Installed logLines = CapturingLogSink::install();
    FakeMainQueue queue;
    FakeSettingsStore settings;
    Reporter reporter;
    // Must stay below `reporter`, because members are initialised in the order they are declared.
    // The same holds for `web`, which takes `log`.
    ReportsSince reports{reporter};
    FakeWorkspace workspace;
    FakeScreens screens;
    FakeSpaces spaces;
    FakePanelWindows windows;
    FakeFullScreenWindows fullScreenWindows;
    AppModel model;
    CallLog log = std::make_shared<std::vector<std::string>>();
    RecordingWebController web{log};
    FakePanelContent* content = nullptr;
    std::unique_ptr<InboxPanel> panel;
    // Declared last and so destroyed first, while the panel it refers to and the fakes above still
    // exist.
    std::unique_ptr<InboxFullScreen> fullScreen;
};

} // namespace pelloro
