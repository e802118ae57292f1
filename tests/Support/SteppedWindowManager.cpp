/*
 * Runs an X11 window manager whose queued events wait until the caller asks for them. start claims
 * redirection of the root window's children, and the constructor then announces the manager on the
 * screen. handleNextChange and handleAll both draw on handleNext, which pulls one event and passes
 * it to handle; that keeps frames_, the map from client to frame, in step through take and letGo.
 * Xlib's error handler belongs to the whole process, so it is swapped only around requests whose
 * errors are expected, with an XSync before it is put back.
 */
#include "Support/SteppedWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pelloro {

namespace {

bool refused = false;

// Xlib's default handler would end the process. BadAccess is what the server answers when another
// client already holds SubstructureRedirectMask on the window.
int noteRefusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        refused = true;
    return 0;
}

} // namespace

std::unique_ptr<SteppedWindowManager> SteppedWindowManager::start(const PrivateXServer& server,
                                                                  std::string& why) {
    XDisplayPtr connection(XOpenDisplay(server.name().c_str()));
    if (!connection) {
        why = "cannot reach the X server " + server.name();
        return nullptr;
    }
    Display* x = connection.get();
    // Only one client may redirect the root window's children: the server refuses the second.
    refused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask | SubstructureNotifyMask);
    // XSelectInput only queues its request. This round trip has to come while noteRefusal is
    // installed, so that a refusal has arrived before `refused` is read.
    XSync(x, False);
    XSetErrorHandler(previous);
    if (refused) {
        why = "another window manager has the screen";
        return nullptr;
    }
    return std::unique_ptr<SteppedWindowManager>(new SteppedWindowManager(std::move(connection)));
}

SteppedWindowManager::SteppedWindowManager(XDisplayPtr display) : display_(std::move(display)) {
    Display* x = display_.get();
    const Window root = DefaultRootWindow(x);
    // Never mapped: it only carries properties. EWMH wants its id both on the root and on the
    // window itself, which lets a client tell a living manager from a stale property.
    check_ = XCreateSimpleWindow(x, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const Window check = check_;
    for (Window window : {root, check})
        XChangeProperty(x, window, supporting, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    const char name[] = "stepped";
    XChangeProperty(x, check, XInternAtom(x, "_NET_WM_NAME", False), XInternAtom(x, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
    XSync(x, False);
}

SteppedWindowManager::~SteppedWindowManager() {
    Display* x = display_.get();
    XDeleteProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False));
    XDestroyWindow(x, check_);
    XSync(x, False);
}

bool SteppedWindowManager::handleNextChange() {
    while (const auto changed = handleNext())
        if (*changed)
            return true;
    return false;
}

std::optional<bool> SteppedWindowManager::handleNext() {
    Display* x = display_.get();
    // The round trip brings in what the server has already sent. XPending is asked next because
    // XNextEvent would block on an empty queue.
    XSync(x, False);
    if (XPending(x) == 0)
        return std::nullopt;
    XEvent event;
    XNextEvent(x, &event);
    // A client may destroy its window at any time: what is asked of a window gone is an error the
    // manager expects. (The handler is the process's, so it is set for the event's work alone.)
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool changed = handle(event);
    XSync(x, False);
    XSetErrorHandler(previous);
    return changed;
}

bool SteppedWindowManager::handle(const XEvent& event) {
    Display* x = display_.get();
    switch (event.type) {
    case MapRequest:
        if (frames_.count(event.xmaprequest.window))
            return false;
        take(event.xmaprequest.window);
        return true;
    case UnmapNotify: {
        // The client's own unmapping comes through its frame; its withdrawal, synthetic, through the root.
        const auto held = frames_.find(event.xunmap.window);
        // A real unmapping reported on the root doesn't count: only the frame's report or a sent
        // event does. Otherwise the unmapping that reparenting a mapped window causes could undo
        // the take.
        if (held != frames_.end() &&
            (event.xunmap.event == held->second ||
             (event.xany.send_event && event.xunmap.event == DefaultRootWindow(x)))) {
            letGo(event.xunmap.window);
            return true;
        }
        return false;
    }
    case DestroyNotify:
        // The client is gone already, so only its frame and entry are left to remove. This reports
        // no change, and handleNextChange goes on to the next event.
        if (const auto held = frames_.find(event.xdestroywindow.window); held != frames_.end()) {
            XDestroyWindow(x, held->second);
            frames_.erase(held);
        }
        break;
    case ConfigureRequest: {
        const XConfigureRequestEvent& request = event.xconfigurerequest;
        XWindowChanges changes{};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        const unsigned mask = request.value_mask & (CWX | CWY | CWWidth | CWHeight);
        if (const auto held = frames_.find(request.window); held != frames_.end()) {
            XConfigureWindow(x, held->second, mask, &changes);
            // The client stays at its frame's corner. A request for x 50 and width 300 moves and
            // widens the frame, then only widens the client.
            changes.x = changes.y = 0;
            XConfigureWindow(x, request.window, mask & (CWWidth | CWHeight), &changes);
        } else {
            XConfigureWindow(x, request.window, mask, &changes);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

int SteppedWindowManager::handleAll() {
    int handled = 0;
    while (handleNext())
        ++handled;
    return handled;
}

void SteppedWindowManager::take(unsigned long client) {
    Display* x = display_.get();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, client, &attributes) || attributes.override_redirect)
        return;
    const Window frame = XCreateSimpleWindow(x, DefaultRootWindow(x), attributes.x, attributes.y,
                                             static_cast<unsigned>(attributes.width),
                                             static_cast<unsigned>(attributes.height), 0, 0, 0);
    // Selected before the reparenting, so that the client's later requests and unmappings are
    // reported through the frame. The server doesn't redirect the manager's own XMapWindow below.
    XSelectInput(x, frame, SubstructureRedirectMask | SubstructureNotifyMask);
    // Should this connection close first, the server puts the client back on the root instead of
    // destroying it along with the frame.
    XAddToSaveSet(x, client);
    XReparentWindow(x, client, frame, 0, 0);
    const long normal[] = {NormalState, None};
    const Atom wmState = XInternAtom(x, "WM_STATE", False);
    XChangeProperty(x, client, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
    XMapWindow(x, client);
    XMapWindow(x, frame);
    // The server gives the focus only to a viewable window, so both the client and its frame must
    // be mapped by now.
    XSetInputFocus(x, client, RevertToPointerRoot, CurrentTime);
    frames_[client] = frame;
}

void SteppedWindowManager::letGo(unsigned long client) {
    Display* x = display_.get();
    // The client must be held: for any other, operator[] would add an entry with frame 0.
    const Window frame = frames_[client];
    frames_.erase(client);
    // Withdrawn, it stays unmapped: the unmapping this causes comes from a frame no longer held.
    XUnmapWindow(x, client);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, frame, &attributes);
    // The client takes over the frame's place on the screen. It must leave before the frame is
    // destroyed, since a window's children are destroyed with it.
    XReparentWindow(x, client, DefaultRootWindow(x), attributes.x, attributes.y);
    XRemoveFromSaveSet(x, client);
    XDeleteProperty(x, client, XInternAtom(x, "WM_STATE", False));
    XDestroyWindow(x, frame);
}

} // namespace pelloro
