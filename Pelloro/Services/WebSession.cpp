#include "Pelloro/Services/WebSession.h"

#include "PelloroCore/Ascii.h"

#include <algorithm>

namespace pelloro {
namespace {

// A name or value with a line break or NUL cannot travel in a header field; such a cookie is left out
// rather than let it break the request or smuggle a field of its own.
bool fitsInHeader(const Cookie& cookie) {
    auto clean = [](const std::string& text) {
        return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
    };
    return !cookie.name.empty() && clean(cookie.name) && clean(cookie.value);
}

} // namespace

WebSession::WebSession(CookieStore& cookies, const Config& config)
    : cookies_(cookies), host_(config.baseHost()), userAgent_(userAgent(config)) {}

void WebSession::authorize(HttpRequest request, std::function<void(HttpRequest)> done) const {
    // The store is asked for the request's own address, so its path, secure and expiry rules apply
    // before the host rule here.
    const auto url = request.url;
    cookies_.cookies(url, [request = std::move(request), done = std::move(done), host = host_,
                           agent = userAgent_](std::vector<Cookie> cookies) mutable {
        if (auto header = cookieHeader(cookies, host))
            setHeader(request.headers, "Cookie", std::move(*header));
        setHeader(request.headers, "User-Agent", agent);
        done(std::move(request));
    });
}

std::string WebSession::userAgent(const Config& config) {
    return std::string(userAgentPrefix) + config.userAgentSuffix();
}

bool WebSession::sendsTo(const Cookie& cookie, std::string_view host) {
    if (host.empty())
        return false;
    const auto target = Ascii::lowered(host);
    std::string_view domain = cookie.domain;
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    if (domain.empty())
        return false;
    const auto wanted = Ascii::lowered(domain);
    return target == wanted || (target.size() > wanted.size() && target.ends_with(wanted) &&
                                target[target.size() - wanted.size() - 1] == '.');
}

std::optional<std::string> WebSession::cookieHeader(const std::vector<Cookie>& cookies,
                                                    std::string_view host) {
    std::optional<std::string> header;
    for (const auto& cookie : cookies) {
        if (!sendsTo(cookie, host) || !fitsInHeader(cookie))
            continue;
        if (header)
            *header += "; ";
        else
            header.emplace();
        *header += cookie.name + "=" + cookie.value;
    }
    return header;
}

void WebSession::setHeader(HttpHeaders& headers, std::string_view name, std::string value) {
    std::erase_if(headers, [&](const auto& field) { return Ascii::equalIgnoringCase(field.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

} // namespace pelloro
