// The web view's website data, kept between runs: cookies (the user's session with the service),
// local storage and the cache, in the app's own folders under $XDG_DATA_HOME/Pelloro/ and
// $XDG_CACHE_HOME/Pelloro/, for the user alone whatever the umask (the folders 0700, the cookie file
// 0600). Its cookie store is the one the app's service requests and the reporter
// send cookies from, and the one the device registration follows.
//
//   WebKitDataStore store(WebKitDataStore::defaultFolders());
//   WebKitPageView view(store, {...});
//   API api(http, WebSession(store.cookies(), config), ...);
//
// Threading: main thread only.
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/CookieStore.h"
#include "Platform/Linux/Ownership.h"

#include <filesystem>
#include <memory>
#include <webkit2/webkit2.h>

namespace pelloro {

class WebKitCookieStore;

class WebKitDataStore {
public:
    struct Folders {
        std::filesystem::path data;
        std::filesystem::path cache;
    };

    // $XDG_DATA_HOME/Pelloro/WebKit and $XDG_CACHE_HOME/Pelloro/WebKit.
    static Folders defaultFolders();
    // $XDG_DATA_HOME, as GLib reads it (~/.local/share when unset).
    static std::filesystem::path userDataHome();
    // Call once before the process starts a thread (it changes the environment WebKit reads when
    // its first context is made). WebKit's own monitor of the system's memory stays off in this
    // process: it reads /proc byte by byte every 5 s for as long as the app runs, most of what a
    // hidden panel costs. Each web process still watches its own memory and frees caches as it grows.
    static void quietEngine();

    explicit WebKitDataStore(Folders folders);
    ~WebKitDataStore();
    WebKitDataStore(const WebKitDataStore&) = delete;
    WebKitDataStore& operator=(const WebKitDataStore&) = delete;

    WebKitWebContext* context() const { return context_.get(); }
    CookieStore& cookies();
    const Folders& folders() const { return folders_; }

private:
    Folders folders_;
    Ref<WebKitWebsiteDataManager> manager_;
    Ref<WebKitWebContext> context_;
    std::unique_ptr<WebKitCookieStore> cookies_;
};

// The cookie store on WebKit's cookie manager: WebKit's own matching (domain, path, secure,
// expiry) answers `cookies`, and its change signal drives `onChange`.
class WebKitCookieStore final : public CookieStore {
public:
    explicit WebKitCookieStore(WebKitCookieManager* manager);
    ~WebKitCookieStore() override;
    WebKitCookieStore(const WebKitCookieStore&) = delete;
    WebKitCookieStore& operator=(const WebKitCookieStore&) = delete;

    void cookies(const std::string& url, std::function<void(std::vector<Cookie>)> done) override;
    [[nodiscard]] Subscription onChange(std::function<void()> changed) override;

private:
    Ref<WebKitCookieManager> manager_;
    // Calls under way end silently when the store goes.
    Ref<GCancellable> cancellable_;
    std::shared_ptr<CallbackList<>> changed_;
    SignalConnection changedSignal_;
};

} // namespace pelloro
