/*
 * Prepares private folders and a cookie file on disk, has WebKit keep its website data there, and
 * serves that data's cookies to the rest of the app. The data store's constructor does the work in
 * a fixed order: files first, then the data manager, the context made on it, and last the cookie
 * store wrapping the manager's cookie manager. Cookie reads are asynchronous and end in a
 * callback, while changes reach subscribers through a callback list fed by WebKit's signal. File
 * permission failures are logged and do not stop construction.
 */
#include "Platform/Linux/WebKitDataStore.h"

#include "Platform/Folders.h"
#include "Platform/Log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pelloro {

std::filesystem::path WebKitDataStore::userDataHome() {
    return g_get_user_data_dir();
}

// The last argument, FALSE, keeps a value already in the environment, so one set before launch
// wins.
void WebKitDataStore::quietEngine() {
    // WebKitGTK's switch for its UI-process memory monitor: no API sets it.
    g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
}

WebKitDataStore::Folders WebKitDataStore::defaultFolders() {
    return {.data = userDataHome() / "Pelloro" / "WebKit",
            .cache = std::filesystem::path(g_get_user_cache_dir()) / "Pelloro" / "WebKit"};
}

namespace {

// The session cookie and the page's storage are the user's alone, whatever the umask: a folder made
// for them is 0700, and one an earlier run left open is closed.
void makePrivate(const std::filesystem::path& folder) {
    try {
        Folders::createPrivate(folder);
        // The chmod is tried only when the folder is not private already; its failure is thrown
        // just to reach the log line below.
        if (!Folders::isPrivate(folder) && ::chmod(folder.c_str(), 0700) != 0)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot set the mode of " + folder.string());
    } catch (const std::system_error& error) {
        Log::web.error(std::string("website data folder not private: ") + error.what());
    }
}

// The cookie file as SQLite would make it, but 0600: SQLite takes an empty file for a new database,
// and gives its journals the file's mode.
void makePrivateFile(const std::filesystem::path& file) {
    // Without O_TRUNC an existing file keeps its cookies, and O_NOFOLLOW makes the open fail if
    // the name is a symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open counts only for a new file, so fchmod also tightens an old one, say
    // from 0644 to 0600.
    if (fd < 0 || ::fchmod(fd, 0600) != 0)
        Log::web.error("cookie file not private: " + file.string() + ": " + std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
}

} // namespace

WebKitDataStore::WebKitDataStore(Folders folders) : folders_(std::move(folders)) {
    makePrivate(folders_.data);
    makePrivate(folders_.cache);
    // The folder must exist by now, since open creates no parents, and the file must have its mode
    // before WebKit is given its path below.
    makePrivateFile(folders_.data / "cookies.sqlite");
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

// Members go in reverse order of declaration, so the cookie store cancels its reads before the
// context and data manager are released.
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
    // A session cookie has no expiry and keeps nullopt. The Unix time is whole seconds, so the
    // fraction is added apart: 12.5 s is 12 s plus 500000 µs.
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
    // The handler holds its own share of the list and not `this`, so the list outlives a
    // notification under way.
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
        // A cancelled read returns without calling `done`, whose owner may be gone along with the
        // store.
        if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;
        std::vector<Cookie> cookies;
        for (GList* item = list; item; item = item->next)
            cookies.push_back(cookieOf(static_cast<SoupCookie*>(item->data)));
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        // Any other failure still calls `done`, with an empty list, so the caller cannot tell it
        // from a URL without cookies.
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
