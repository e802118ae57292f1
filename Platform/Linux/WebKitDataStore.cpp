#include "Platform/Linux/WebKitDataStore.h"

#include "Platform/Log.h"

#include <chrono>
#include <system_error>

namespace pelloro {

std::filesystem::path WebKitDataStore::userDataHome() {
    return g_get_user_data_dir();
}

WebKitDataStore::Folders WebKitDataStore::defaultFolders() {
    return {.data = userDataHome() / "Pelloro" / "WebKit",
            .cache = std::filesystem::path(g_get_user_cache_dir()) / "Pelloro" / "WebKit"};
}

WebKitDataStore::WebKitDataStore(Folders folders) : folders_(std::move(folders)) {
    std::error_code error;
    std::filesystem::create_directories(folders_.data, error);
    if (error)
        Log::web.error("website data folder not made: " + folders_.data.string() + ": " + error.message());
    manager_ = Ref<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", folders_.data.c_str(), "base-cache-directory",
                                        folders_.cache.c_str(), nullptr));
    context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager_.get()));
    WebKitCookieManager* cookieManager = webkit_website_data_manager_get_cookie_manager(manager_.get());
    // The session outlives the process only in a file of WebKit's own.
    webkit_cookie_manager_set_persistent_storage(cookieManager, (folders_.data / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_cookie_manager_set_accept_policy(cookieManager, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    cookies_ = std::make_unique<WebKitCookieStore>(cookieManager);
}

WebKitDataStore::~WebKitDataStore() = default;

CookieStore& WebKitDataStore::cookies() {
    return *cookies_;
}

namespace {

Cookie cookieOf(SoupCookie* cookie) {
    Cookie out{.name = soup_cookie_get_name(cookie),
               .value = soup_cookie_get_value(cookie),
               .domain = soup_cookie_get_domain(cookie),
               .path = soup_cookie_get_path(cookie),
               .secure = soup_cookie_get_secure(cookie) != FALSE,
               .httpOnly = soup_cookie_get_http_only(cookie) != FALSE,
               .expires = std::nullopt};
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        out.expires = Date(std::chrono::seconds(g_date_time_to_unix(expires)) +
                           std::chrono::microseconds(g_date_time_get_microsecond(expires)));
    return out;
}

} // namespace

WebKitCookieStore::WebKitCookieStore(WebKitCookieManager* manager)
    : manager_(Ref<WebKitCookieManager>::retain(manager)),
      cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())),
      changed_(std::make_shared<CallbackList<>>()) {
    changedSignal_ = connect(manager, "changed", [list = changed_](WebKitCookieManager*) { list->notify(); });
}

WebKitCookieStore::~WebKitCookieStore() {
    g_cancellable_cancel(cancellable_.get());
}

void WebKitCookieStore::cookies(const std::string& url, std::function<void(std::vector<Cookie>)> done) {
    const auto ready = onReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
        Error error;
        GList* list =
            webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, error.out());
        if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;
        std::vector<Cookie> cookies;
        for (GList* item = list; item; item = item->next)
            cookies.push_back(cookieOf(static_cast<SoupCookie*>(item->data)));
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        if (error)
            Log::web.error(std::string("cookies not read: ") + error.message());
        done(std::move(cookies));
    });
    webkit_cookie_manager_get_cookies(manager_.get(), url.c_str(), cancellable_.get(), ready.callback,
                                      ready.data);
}

Subscription WebKitCookieStore::onChange(std::function<void()> changed) {
    return changed_->add(std::move(changed));
}

} // namespace pelloro
