#include "Pelloro/Web/NavigationRules.h"

#include "PelloroCore/Ascii.h"

#include <algorithm>

namespace pelloro::NavigationRules {

namespace {

std::string_view withoutFragment(std::string_view url) {
    return url.substr(0, url.find('#'));
}

std::string_view withoutQuery(std::string_view url) {
    url = withoutFragment(url);
    return url.substr(0, url.find('?'));
}

bool matches(const FrameLink& link, std::string_view url) {
    if (link.form)
        return withoutQuery(link.url) == withoutQuery(url);
    return link.url == url || withoutFragment(link.url) == withoutFragment(url);
}

bool isWeb(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    const auto scheme = Ascii::lowered(url.substr(0, colon));
    return scheme == "http" || scheme == "https";
}

bool startsWithAttachment(const std::string& disposition) {
    return Ascii::startsWithIgnoringCase(disposition, "attachment");
}

} // namespace

void RecentLinks::add(FrameLink link, Seconds now) {
    entries_.push_back({std::move(link), now});
    while (entries_.size() > most)
        entries_.pop_front();
}

std::optional<FrameLink> RecentLinks::take(std::string_view url, Seconds now) {
    std::erase_if(entries_, [&](const Entry& entry) { return now - entry.at > lifetime; });
    // The newest first: the same link clicked twice starts the later navigation.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (matches(entry->link, url)) {
            auto link = std::move(entry->link);
            entries_.erase(std::next(entry).base());
            return link;
        }
    }
    return std::nullopt;
}

LinkDecision forAction(const NavigationAction& action, std::string_view base,
                       const std::optional<FrameLink>& link) {
    const bool click = action.type == NavigationAction::Type::linkClick;
    // The main frame reports the user's clicks; in a frame inside the page a link the user activated
    // comes with the user's gesture, which a script's click outside one does not have. A redirect
    // keeps the gesture of the click that started it, but is no click of its own.
    const bool userClick = click && (link.has_value() || (action.userGesture && !action.redirect));
    if (!action.newWindow) {
        // Without the main frame's report the frame is not known, and a navigation the user did not
        // click goes on to its response (`forResponse`), where it is.
        const bool mainFrame = link && !link->targetsElsewhere;
        return LinkPolicy::decide(action.url, base, mainFrame, false, userClick, false);
    }
    // Frames inside the page cannot call window.open; their links and forms are the ones the main
    // frame did not report.
    const bool clickOrForm = click || action.type == NavigationAction::Type::formSubmit;
    const bool fromMainFrame = link.has_value() || !clickOrForm;
    const auto decision = LinkPolicy::decide(action.url, base, false, true, true, false);
    if (fromMainFrame)
        return decision;
    // A frame of another site may send the user to a web page, as a browser would, but never start the
    // app's sign-in, nor hand an address to another program unless the user clicked it.
    if (decision == LinkDecision::signInWithGoogle)
        return LinkDecision::openOutside;
    if (decision == LinkDecision::openOutside && !isWeb(action.url) && !userClick)
        return LinkDecision::ignore;
    return decision;
}

ActionPolicy policy(LinkDecision decision) {
    switch (decision) {
    case LinkDecision::stay:
        return ActionPolicy::allow;
    case LinkDecision::download:
        return ActionPolicy::download;
    case LinkDecision::openOutside:
    case LinkDecision::signInWithGoogle:
    case LinkDecision::ignore:
        break;
    }
    return ActionPolicy::cancel;
}

ResponseDecision forResponse(const NavigationResponse& response, std::string_view base) {
    ResponseDecision decision;
    if (!response.canShow || (response.http && response.contentDisposition &&
                              startsWithAttachment(*response.contentDisposition))) {
        decision.policy = ResponsePolicy::download;
        return decision;
    }
    if (!response.mainFrame)
        return decision;
    // The main frame is known only now: a navigation it did not start with a click ends here when
    // the policy keeps its address out of the panel.
    const auto late = LinkPolicy::decide(response.url, base, true, false, false, false);
    if (late != LinkDecision::stay) {
        decision.policy = ResponsePolicy::cancel;
        decision.instead = late;
        return decision;
    }
    if (response.http && response.status >= 500)
        decision.serverError = response.status;
    return decision;
}

} // namespace pelloro::NavigationRules
