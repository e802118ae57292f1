// What the panel's web view does with a link, a navigation or a request for a new window.
//
// The panel shows the service's web application and nothing else. Every navigation the page starts
// and every new window it asks for is sorted here: keep it in the panel, hand it to the user's
// default application, download it, start Google sign-in, or drop it. The web controller carries the
// decision out; this file keeps no state and has no side effects. The same rules tell whether an
// address belongs to the web application at all (`isApp`), which the web controller and the Google
// sign-in ask before they load or hand on an address.
//
//   switch (LinkPolicy::decide(uri, config.base, mainFrame, !targetFrame, isLinkClick, false)) { ... }
//
// Addresses come from the page and are untrusted: anything that does not read as an address is
// ignored, never guessed at. The host sets are built once, on first use, from the product's
// configuration (ProductConfig.h); after that every function is safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace pelloro {

// In this order, which reports and tests rely on.
enum class LinkDecision {
    stay,             // let the web view load it where it was aimed
    openOutside,      // cancel it and open the address with the desktop's default handler
    download,         // treat it as a file download
    signInWithGoogle, // cancel it and start Google sign-in in its own window
    ignore,           // cancel it and do nothing
};

namespace LinkPolicy {

using HostSet = std::unordered_set<std::string>;

// The service's own hosts, lower case: its base address's host, the web inbox and the marketing site.
const HostSet& appHosts();
// The payment provider's checkout and billing hosts, whose pages may load inside the panel.
const HostSet& passThroughHosts();
// Google's account sign-in host.
const HostSet& googleSignInHosts();

// The decision for `address`, given the service's `base` address and what asked for it:
// `mainFrame` the request targets the main frame; `newWindow` it would open a new window;
// `userClick` the user activated a link; `storeCopy` this is a store-distributed copy, which never
// shows the payment provider's pages inside the panel (every caller here passes false).
//
// Only the user's click, in any frame, or a new-window request may hand a non-web address (mailto:, a
// custom scheme) to another application: a frame that navigates there by itself is ignored, so a
// page cannot launch applications on its own. "file" addresses are never opened outside.
LinkDecision decide(std::string_view address, std::string_view base, bool mainFrame, bool newWindow,
                    bool userClick, bool storeCopy);

// Whether the address belongs to the web application: one of `appHosts` over https, or the base
// address's host with the same scheme and the same port.
bool isApp(std::string_view address, std::string_view base);

// Whether the address's path looks like a file to download: it contains "/attachments/" or ends with
// "/download", ".eml", ".pdf", ".csv", ".mbox" or ".zip" (any letter case).
bool isFile(std::string_view address);

} // namespace LinkPolicy
} // namespace pelloro
