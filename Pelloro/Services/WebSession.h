// Puts the user's web session on a request to the service: the web view's cookies for the service's
// host and a browser-like user agent, so that the service treats the app's requests like those of its
// own web inbox. The HTTP client for the service and the reporter use it for every request.
//
//   session.authorize(std::move(request), weakly(weak_.get(), [](Sender& self, HttpRequest ready) {
//       self.task_ = self.http_.send(std::move(ready), ...);
//   }));
//
// A cookie goes only to its own host or, for a parent domain, to hosts below it on a "." boundary:
// "example.com" and ".example.com" reach "app.example.com", but never "badexample.com", and a cookie
// of "app.example.com" never reaches "xapp.example.com".
//
// Threading: main thread; `done` runs there on a later turn (the cookie store answers later). It
// captures no reference to the session, so the session may go before the answer comes.
#pragma once

#include "Pelloro/Services/Config.h"
#include "Platform/CookieStore.h"
#include "Platform/HttpClient.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

class WebSession {
public:
    WebSession(CookieStore& cookies, const Config& config);

    // Sets "Cookie" (only when some cookie is kept) and "User-Agent" on `request`, replacing fields of
    // those names, and hands it to `done`. Never fails: without cookies the request goes out without.
    void authorize(HttpRequest request, std::function<void(HttpRequest)> done) const;

    static constexpr std::string_view userAgentPrefix =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) ";
    // The prefix followed by the configuration's suffix.
    static std::string userAgent(const Config& config);

    // Whether a request to `host` carries `cookie`, by its domain (see above); any case.
    static bool sendsTo(const Cookie& cookie, std::string_view host);
    // "a=1; b=2" of the cookies that go to `host`, in their order; none when none does.
    static std::optional<std::string> cookieHeader(const std::vector<Cookie>& cookies, std::string_view host);
    // Removes every field named `name` (any case) and appends one with `value`.
    static void setHeader(HttpHeaders& headers, std::string_view name, std::string value);

private:
    CookieStore& cookies_;
    std::string host_;
    std::string userAgent_;
};

} // namespace pelloro
