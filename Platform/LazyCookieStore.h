// A cookie store that opens the real one only when something first asks it for cookies or for their
// changes, and forwards everything to it from then on.
//
//   LazyCookieStore cookies([&]() -> CookieStore& { return websiteData().cookies(); });
//
// The app's cookies live in the web engine's store, whose making loads the engine's graphics stack;
// the session that reads them is made at start, long before its first request.
//
// Main thread only; the opened store must outlive this one.
#pragma once

#include "Platform/CookieStore.h"

#include <functional>
#include <utility>

namespace pelloro {

class LazyCookieStore final : public CookieStore {
public:
    explicit LazyCookieStore(std::function<CookieStore&()> open) : open_(std::move(open)) {}

    void cookies(const std::string& url, std::function<void(std::vector<Cookie>)> done) override {
        store().cookies(url, std::move(done));
    }
    [[nodiscard]] Subscription onChange(std::function<void()> changed) override {
        return store().onChange(std::move(changed));
    }

    bool opened() const { return opened_ != nullptr; }

private:
    CookieStore& store() {
        if (!opened_)
            opened_ = &open_();
        return *opened_;
    }

    std::function<CookieStore&()> open_;
    CookieStore* opened_ = nullptr;
};

} // namespace pelloro
