// The stand-in service's web side: its web inbox at /inbox, the Google sign-in that issues the
// session cookie, and the pages the web view's tests need.
//
// - /inbox, /inbox/thread/ID, /inbox/compose: one small web application (a list of conversations, a
//   thread view, a compose box that makes the page "busy") that opens threads in place, speaks the
//   page bridge, takes page news (`window.pelloroInbox.tell`) and names its version in a
//   <meta name="pelloro-version"> (the version /_control/version sets).
// - /api/mac/google?state=S&return=R: starts a sign-in and sends the browser to a stand-in consent
//   page, which goes on by itself to pelloro-mac://google?token=T&return=R; /api/mac/google/finish
//   ?token=T&proof=P&return=R sets the session cookie when SHA-256(P) is S, then goes to R.
// - /attachments/NAME: a file sent as an attachment ("Content-Disposition: attachment").
// - /dev/unavailable (a 503 page), /dev/outside (links out of the app), /dev/dialogs (alert,
//   confirm, prompt and a file input, with a frame of another loopback origin, localhost, at
//   /dev/frame that tries the bridge, a dialog and a download by itself).
#pragma once

#include "Exchange.h"

#include <map>
#include <string>

namespace pelloro::devservice {

class Router;
struct ServiceState;

struct SignInState {
    struct Flow {
        std::string state;
        std::string back;
        std::string token;
    };
    // Started sign-ins by their token.
    std::map<std::string, Flow> flows;
};

// With `benchRows` the inbox is the benchmarks' (see inboxPage), shown signed in to anyone, and
// /dev/painted prints "painted MS" (MS: the Unix time in milliseconds) on stdout, for a benchmark to
// time a page from its program's start to its first frame painted.
void installInbox(Router& router, ServiceState& service, SignInState& signIns, unsigned benchRows = 0);

} // namespace pelloro::devservice
