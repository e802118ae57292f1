// Which navigations stay in the panel's web view: what the web controller passes to the core link
// policy for each navigation, new window and response, and what it answers the view.
//
// WebKitGTK says nothing of the frame a navigation comes from or goes to, so the controller learns it
// from two places the page cannot fake:
// - the main frame's own links and forms: a script in the app's own script world reports each link
//   the user activates (a trusted click, not a script's) and each form sent in the main frame
//   (`FrameLink`) just before the navigation it starts. Only such a click counts as the user's click
//   in the main frame; in a frame inside the page, a link activation that carries the user's gesture
//   (which WebKit gives only to input of the user's) is the user's click there. Subframes cannot call
//   `window.open` at all, so a new window without a click is the main frame's.
// - the response: the view says whether it is the main frame's own document. A navigation without
//   the main frame's report is let through to its response, and only there, once the frame is known,
//   is an outside address sent to the browser (or Google's sign-in host to the app's sign-in).
//
//   auto decision = NavigationRules::forAction(action, base, links.take(action.url, now));
//   answer(NavigationRules::policy(decision));
//
// Plain values; any thread.
#pragma once

#include "PelloroCore/LinkPolicy.h"
#include "Platform/MainQueue.h"
#include "Platform/WebView.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro::NavigationRules {

// The main frame's latest links and forms, each waiting for the navigation it starts.
class RecentLinks {
public:
    // How long a link waits for its navigation, and how many wait at most.
    static constexpr Seconds lifetime{5};
    static constexpr std::size_t most = 8;

    void add(FrameLink link, Seconds now);
    // The link or form that started a navigation to `url`, taken out; none when the main frame
    // reported none (a link by its whole address, fragment aside; a form by its address without the
    // query its fields add).
    std::optional<FrameLink> take(std::string_view url, Seconds now);

private:
    struct Entry {
        FrameLink link;
        Seconds at;
    };
    std::deque<Entry> entries_;
};

// The link policy's decision for a navigation or a new-window request, given the main frame's link
// that started it, if any.
LinkDecision forAction(const NavigationAction& action, std::string_view base,
                       const std::optional<FrameLink>& link);

// What the view is answered for a decision: allow, cancel or download.
ActionPolicy policy(LinkDecision decision);

struct ResponseDecision {
    ResponsePolicy policy = ResponsePolicy::allow;
    // The main frame went somewhere that is not the panel's: what to do instead of showing it.
    std::optional<LinkDecision> instead;
    // A main-frame HTTP status of 500 or more, to report.
    std::optional<int> serverError;
};

ResponseDecision forResponse(const NavigationResponse& response, std::string_view base);

} // namespace pelloro::NavigationRules
