// A cookie store for controller tests: the test sets and removes cookies, every change notifies the
// subscribers at once, and `cookies` answers by the same matching rules a browser uses.
//
// Answers come later, as from the real store: with a poster (a fake main queue's `post`) they go
// through it; without one they wait until the test calls `deliver()`.
#pragma once

#include "Platform/CookieStore.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelloro {

class FakeCookieStore final : public CookieStore {
public:
    using Poster = std::function<void(std::function<void()>)>;

    explicit FakeCookieStore(Poster post = {}) : post_(std::move(post)) {}

    void cookies(const std::string& url, std::function<void(std::vector<Cookie>)> done) override;
    Subscription onChange(std::function<void()> changed) override;

    // Adds the cookie or replaces the one with the same name, domain and path; notifies.
    void set(Cookie cookie);
    // Removes every cookie of that name and domain; notifies when one went.
    void remove(const std::string& name, const std::string& domain);
    // Removes everything; notifies when something went.
    void clear();
    // From now on cookies that expire at or before `now` are left out of answers.
    void setNow(Date now) { now_ = now; }

    // Runs the answers waiting for a poster-less store; answers how many ran.
    std::size_t deliver();

    const std::vector<Cookie>& all() const { return cookies_; }
    std::size_t subscriberCount() const { return subscribers_->size(); }
    std::size_t queriesAsked() const { return queries_; }
    const std::string& lastQueriedUrl() const { return lastUrl_; }

    // The browser's rule: would a request to `url` carry `cookie`? Unparsable addresses carry none.
    static bool matches(const Cookie& cookie, const std::string& url, std::optional<Date> now);

private:
    void notify();

    Poster post_;
    std::vector<Cookie> cookies_;
    std::vector<std::function<void()>> waiting_;
    std::optional<Date> now_;
    std::size_t queries_ = 0;
    std::string lastUrl_;
    int nextId_ = 0;
    std::shared_ptr<std::map<int, std::function<void()>>> subscribers_ =
        std::make_shared<std::map<int, std::function<void()>>>();
};

} // namespace pelloro
