// The web view's cookies, as the app reads them to act as the signed-in user.
//
// The web inbox keeps the user's session in the web view's cookie store; the app has no session of
// its own. Service requests carry the cookies this store gives for the service's address, and the
// device registration follows the session cookie through the change signal.
//
//   store.cookies(base + "/api/me", bindWeak(weak_.get(), &Sender::attach));
//   changed_ = store.onChange([this] { sessionMayHaveChanged(); }); // `changed_` is a member
//
// `cookies` answers those the store would send to that address: domain and path match, secure ones
// only for https, expired ones left out. The answer comes later, never from inside the call, so a
// caller that may be gone by then holds itself weakly in `done`.
//
// Threading: call on the main thread; the answer and the change callback arrive there.
#pragma once

#include "PelloroCore/InternetDate.h"
#include "Platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

struct Cookie {
    std::string name{};
    std::string value{};
    // With a leading "." the domain and its subdomains; without, that host only (a host-only cookie).
    std::string domain{};
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    // None for a cookie that lasts as long as the browsing session.
    std::optional<Date> expires{};

    friend bool operator==(const Cookie&, const Cookie&) = default;
};

class CookieStore {
public:
    virtual ~CookieStore() = default;

    // The cookies for `url`, in the store's order, handed to `done` on a later turn.
    virtual void cookies(const std::string& url, std::function<void(std::vector<Cookie>)> done) = 0;

    // Calls `changed` after any cookie was added, changed or removed, until the subscription goes.
    [[nodiscard]] virtual Subscription onChange(std::function<void()> changed) = 0;
};

} // namespace pelloro
