// The layer over the web page that says what the page is doing when it has nothing to show: the inbox
// skeleton while it loads, a message screen when the computer is offline, another with the failure,
// its technical detail, Try Again, Open in Browser and a count-down to the next automatic retry when
// the load failed; nothing at all once the page is ready.
//
// `PageOverlayView` is the screen, a pure function of plain values; `PageOverlay` is the thin view
// that reads the model, and reports the user's clicks before it calls the model's actions. Both draw
// with the panel's fixed light palette in the light colour scheme, whatever the desktop's.
//
//   content.overlay().setBody([&overlay] { return overlay.body(); });
//   PageOverlayView{.page = AppModel::Page::offline(), .now = now}.body();
//
// The count-down only shows: the retry itself is the web controller's. It reads the time the screen
// is built at, so its owner rebuilds it once a second while `counting()`.
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Theme/Palette.h"
#include "Platform/MainQueue.h"
#include "Platform/View/View.h"

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

struct PageOverlayView {
    AppModel::Page page = AppModel::Page::loading();
    // A reload is under way.
    bool working = false;
    // When the next automatic reload is due.
    std::optional<Date> nextRetry{};
    // The last load error, in technical words.
    std::optional<std::string> detail{};
    std::function<void()> tryAgain = [] {};
    std::function<void()> openInBrowser = [] {};
    Palette palette = Palette::panel();
    // The moment the count-down is read at.
    Date now{};

    // "Trying again by itself in 5 seconds": the whole seconds left, rounded up, never less than 1
    // (a moment already past reads "1 second").
    static std::string countdown(Date nextRetry, Date now);
    // The screen shows the count-down.
    bool counting() const;

    view::View body() const;
};

class PageOverlay {
public:
    PageOverlay(AppModel& model, Reporter& reporter, MainQueue& queue)
        : model_(model), reporter_(reporter), queue_(queue) {}

    // The screen for the model as it is now.
    PageOverlayView screen() const;
    view::View body() const { return screen().body(); }

private:
    AppModel& model_;
    Reporter& reporter_;
    MainQueue& queue_;
};

} // namespace pelloro
