// The Google sign-in: it opens the service's start address in the user's default browser and waits for
// the browser's "pelloro-mac:" callback, then hands the web view the service's finish address.
//
//   GoogleSignInController google({.launcher = launcher, .queue = queue, .reporter = reporter}, base);
//   google.onFinish = ...;
//   google.start(web.currentAddress());
//
// Each start makes a new proof (SignInValues.h); a start while another sign-in waits replaces it, and
// a waiting sign-in fails after `waitLimit`: the page is loaded again with "not_started", as for a
// browser that did not start. The callback's "return" is used only when it is
// one of the app's own paths. A random source that fails refuses the sign-in.
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/GoogleSignIn.h"
#include "Pelloro/Web/SignInValues.h"
#include "Platform/MainQueue.h"
#include "Platform/UriLauncher.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelloro {

class GoogleSignInController final : public GoogleSignIn {
public:
    struct Services {
        UriLauncher& launcher;
        MainQueue& queue;
        Reporter& reporter;
    };

    // How long a sign-in waits for the browser.
    static constexpr Seconds waitLimit{600};

    GoogleSignInController(Services services, std::string base,
                           SignIn::RandomBytes random = SignIn::systemRandom);
    GoogleSignInController(const GoogleSignInController&) = delete;
    GoogleSignInController& operator=(const GoogleSignInController&) = delete;

    void start(std::optional<std::string> from) override;
    void callback(const std::string& address) override;

    bool waiting() const { return waiting_.has_value(); }

private:
    struct Waiting {
        std::uint64_t id = 0;
        std::string proof;
        std::string back;
        TimerHandle expiry;
    };

    void opened(std::uint64_t id, bool opened);
    void expired(std::uint64_t id);
    void finish(const std::string& address, const std::string& back);
    // Back to the page with the code for a sign-in that did not go through.
    void notStarted(const std::string& back);
    static ReportError failure(std::string domain, std::string message);

    Services services_;
    std::string base_;
    SignIn::RandomBytes random_;
    std::optional<Waiting> waiting_;
    std::uint64_t nextId_ = 1;

    WeakPtrFactory<GoogleSignInController> weak_{this}; // last
};

} // namespace pelloro
