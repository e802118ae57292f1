// The application object: the process's one event loop, its single running copy, its keyboard
// accelerators and the moments the desktop tells the app about (launched, reopened, active, ending).
//
// The process entry makes the application, gives it the app delegate's callbacks and runs it:
//
//   application.onLaunched = [&] { delegate->launched(); };
//   application.onReopen = [&] { delegate->reopen(); };
//   return application.run();
//
// A copy started while another copy of the app runs finds `anotherCopyIsRunning` true during its
// `onLaunched`; it asks the running copy to come forward, handing over the flags it was started with
// (that copy's `onReopen` runs, or `onSecondStart` with the flags), and terminates. `terminate` ends the loop
// after `onWillTerminate` has run; called during `onLaunched` it ends the launch without entering the loop at
// all.
//
// A start with a "pelloro-mac:" address among its arguments (the browser handing back a sign-in)
// delivers the address to the copy that runs, through `onOpenAddress`, instead of a reopen.
//
// Threading: main thread only; every callback arrives on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelloro {

// A key combination of the app's windows and what it runs.
struct Accelerator {
    // The GTK accelerator string, e.g. "<Control>q" (see `MenuItem::accelerator`).
    std::string accelerator;
    // What the key does.
    std::function<void()> run;
    // An Edit menu command ("Copy"...): a focused text field of the app's own takes it first, as a
    // text field's own keys would; otherwise `run` gets it. Empty for other keys.
    std::string editingCommand;
};

class Application {
public:
    virtual ~Application() = default;

    // Whether another copy of this app was already running when this one started.
    virtual bool anotherCopyIsRunning() const = 0;
    // Asks the copy that runs to come forward, as if the user had started the app again with `flags`
    // (the launch flags that copy honours); no flags is a plain reopen.
    virtual void askRunningCopyToComeForward(std::vector<std::string> flags) = 0;
    // Asks the app to end: `onWillTerminate` runs, then the event loop returns.
    virtual void terminate() = 0;
    // Replaces the keys of the app's windows. The app has no menu bar of its own on this desktop.
    virtual void setAccelerators(std::vector<Accelerator> accelerators) = 0;
    // Seconds since the system started, time asleep included.
    virtual double systemUptime() const = 0;

    // The app has started and nothing is shown yet.
    std::function<void()> onLaunched;
    // The user started the app again while it runs.
    std::function<void()> onReopen;
    // The user started the app again with these flags while it runs.
    std::function<void(std::vector<std::string> flags)> onSecondStart;
    // A "pelloro-mac:" address reached the app: given to this start, or handed over by a later one.
    std::function<void(std::string address)> onOpenAddress;
    // One of the app's windows became the active window after none was.
    std::function<void()> onBecomeActive;
    // The app is about to end.
    std::function<void()> onWillTerminate;
};

} // namespace pelloro
