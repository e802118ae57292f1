/*
 * Answers cookie queries from a plain list and tells subscribers about changes synchronously. A
 * query picks its cookies when asked and packs them into a closure, which goes to the poster or
 * waits for `deliver`. Changes made in between therefore don't alter an answer already on its way.
 */
#include "Fakes/FakeCookieStore.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>

namespace pelloro {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Expects `host` in lower case. A leading dot admits subdomains: ".example.com" fits "example.com"
// and "a.example.com" but not "badexample.com". Without the dot only the exact host fits.
bool domainMatches(const std::string& cookieDomain, const std::string& host) {
    if (cookieDomain.empty())
        return false;
    if (cookieDomain.front() != '.')
        return lower(cookieDomain) == host;
    const auto domain = lower(cookieDomain.substr(1));
    return host == domain || host.ends_with("." + domain);
}

bool pathMatches(const std::string& cookiePath, std::string_view requestPath) {
    if (requestPath.empty())
        requestPath = "/";
    if (cookiePath.empty() || requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    // The request path is longer than the cookie's here, so the index is in range. "/docs" covers
    // "/docs/a" but not "/docsearch".
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

} // namespace

bool FakeCookieStore::matches(const Cookie& cookie, const std::string& url, std::optional<Date> now) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed)
        return false;
    const auto scheme = lower(parsed->scheme());
    const auto host = lower(parsed->encoded_host());
    if (cookie.secure && scheme != "https")
        return false;
    // A cookie expiring exactly at `now` is already gone. Without a set time or an expiry, this
    // check drops nothing.
    if (now && cookie.expires && *cookie.expires <= *now)
        return false;
    return domainMatches(cookie.domain, host) && pathMatches(cookie.path, parsed->encoded_path());
}

void FakeCookieStore::cookies(const std::string& url, std::function<void(std::vector<Cookie>)> done) {
    ++queries_;
    lastUrl_ = url;
    std::vector<Cookie> answer;
    for (const auto& cookie : cookies_)
        if (matches(cookie, url, now_))
            answer.push_back(cookie);
    auto run = [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); };
    if (post_)
        post_(std::move(run));
    else
        waiting_.push_back(std::move(run));
}

Subscription FakeCookieStore::onChange(std::function<void()> changed) {
    const int id = nextId_++;
    subscribers_->emplace(id, std::move(changed));
    // The weak pointer lets a subscription outlive the store: cancelling then does nothing.
    return Subscription([weak = std::weak_ptr(subscribers_), id] {
        if (auto subscribers = weak.lock())
            subscribers->erase(id);
    });
}

void FakeCookieStore::set(Cookie cookie) {
    auto same = std::ranges::find_if(cookies_, [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    if (same != cookies_.end())
        *same = std::move(cookie);
    else
        cookies_.push_back(std::move(cookie));
    notify();
}

void FakeCookieStore::remove(const std::string& name, const std::string& domain) {
    const auto removed =
        std::erase_if(cookies_, [&](const Cookie& c) { return c.name == name && c.domain == domain; });
    if (removed > 0)
        notify();
}

void FakeCookieStore::clear() {
    if (cookies_.empty())
        return;
    cookies_.clear();
    notify();
}

std::size_t FakeCookieStore::deliver() {
    std::size_t ran = 0;
    // An answer may ask again; those wait for the next call, as they would for the next turn.
    auto now = std::exchange(waiting_, {});
    for (auto& run : now) {
        run();
        ++ran;
    }
    return ran;
}

void FakeCookieStore::notify() {
    // Copy first: a subscriber may unsubscribe itself or others while being told.
    std::vector<int> ids;
    for (const auto& [id, fn] : *subscribers_)
        ids.push_back(id);
    // Keeps the map alive should a callback destroy the store.
    auto keep = subscribers_;
    for (int id : ids) {
        // Looked up afresh each time: with ids 0, 1 and 2, if 0 drops 1, then 1 is skipped and 2
        // still runs. Subscribers added meanwhile wait for the next change.
        auto it = keep->find(id);
        if (it != keep->end()) {
            // Called through a copy, because the callback may erase its own entry while running.
            auto fn = it->second;
            fn();
        }
    }
}

} // namespace pelloro
