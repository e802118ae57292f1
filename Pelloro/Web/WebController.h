// The web side of the inbox panel, as the app delegate and the main menu use it: the web view that
// shows the service's web application, its loads and reloads, the page news it tells the page, its
// zoom and editing commands, and the page-version updater it owns.
//
// One web controller is made at launch and kept for the life of the process. Its page state reaches
// the model (`page`, `reloading`, `nextRetry`, `loadError`, `online`); failures are its own to report
// and retry, so none of the calls below fails.
//
//   web.load(base + "/inbox");
//   web.tell({news}, [](PageNews::Opened opened) { ... });
//
// Main thread only; answers that wait for the page arrive on the main thread.
#pragma once

#include "PelloroCore/PageNews.h"
#include "PelloroCore/PageUpdate.h"
#include "Platform/NativeView.h"
#include "Platform/WebView.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

// The page-version updater that the web controller owns.
class PageUpdater {
public:
    virtual ~PageUpdater() = default;

    // Reads the page's state through its page-state script; none when the page cannot answer.
    virtual void pageState(std::function<void(std::optional<PageUpdate::PageState>)> answer) = 0;
};

class WebController {
public:
    virtual ~WebController() = default;

    // Starts loading `address` and puts the page into `loading` (a ready page stays ready and reloads).
    virtual void load(const std::string& address) = 0;
    // As `load`, for an address of the sign-in that carries one-time secrets: `page`, where it ends,
    // is what a retry loads and what the browser is given instead.
    virtual void loadSignIn(const std::string& address, const std::string& page) = 0;
    // Reloads in place when the page is ready, else loads the app's address it shows or the inbox.
    virtual void reload() = 0;
    // Tells the page `news`; `notHere` whenever the page could not be told.
    virtual void tell(std::vector<PageNews> news, std::function<void(PageNews::Opened)> answer) = 0;
    // Loads `address` when it belongs to the web application; otherwise nothing.
    virtual void open(const std::string& address) = 0;
    // `path` resolved against the service's base address, then `open`.
    virtual void openPath(const std::string& path) = 0;
    // The address to hand to a browser: the page's when it is ready and the app's, else the last one
    // asked for.
    virtual std::optional<std::string> pageURL() const = 0;
    // The address the web view shows now; none before the first load.
    virtual std::optional<std::string> currentAddress() const = 0;
    // The page-version updater, when there is one.
    virtual PageUpdater* updater() = 0;
    // Re-applies the injected page style; the zoom items call it after changing the zoom.
    virtual void applyTopInset() = 0;
    // The height in points that the page keeps free at its top for the strip; 0 at first. Setting it
    // re-applies the page style. The panel sets its band, full screen 0.
    virtual void setTopInset(double points) = 0;
    // The panel or the full-screen window left the front: a pending automatic reload is called off and
    // the page-version updater gets its chance to reload the hidden page.
    virtual void panelHidden() = 0;

    // The web view, for the window that holds the page now (the panel or the full-screen window). It
    // lives as long as the controller; windows only borrow it.
    virtual NativeView& view() = 0;
    // The same web view as the page bridge speaks to the page through it.
    virtual WebView& webView() = 0;

    // The web view's page zoom, 1.0 for actual size.
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
    // One of the Edit menu's commands (`MainMenu::copy`...), for the web view when it has the focus.
    virtual void editingCommand(const std::string& command) = 0;

    // A navigation asked for Google sign-in; the address it asked for. Does nothing until set.
    std::function<void(const std::string& address)> onGoogleSignIn;
};

} // namespace pelloro
