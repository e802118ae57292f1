/*
 * Follows a web address from page to page until it leads to one that is not http or https, and
 * hands that one to the desktop's default handler. browse() makes one request per hop and takes
 * the next address from a redirect or from the page's meta refresh, resolved against the current
 * one. It returns 0 only if the handler was launched, and 1 for everything else.
 */
#include "Browser.h"

#include "Platform/Linux/Ownership.h"

#include <iostream>
#include <libsoup/soup.h>
#include <optional>
#include <regex>

namespace pelloro::devservice {

namespace {

// The address of a page's <meta http-equiv="refresh" content="N;url=...">, if it has one.
std::optional<std::string> refreshOf(const std::string& page) {
    // Matches only when `content` comes right after `http-equiv`. From content="0;url=/next" it
    // takes "/next", with any HTML entities left as they are.
    static const std::regex refresh(R"re(http-equiv="refresh"\s+content="\d+;\s*url=([^"]+)")re",
                                    std::regex::icase);
    std::smatch match;
    if (!std::regex_search(page, match, refresh))
        return std::nullopt;
    return match[1].str();
}

std::string resolved(const std::string& base, const std::string& reference) {
    Error error;
    const GFreePtr<> joined(
        g_uri_resolve_relative(base.c_str(), reference.c_str(), G_URI_FLAGS_NONE, error.out()));
    return joined ? joined.get() : reference;
}

bool isWeb(const std::string& url) {
    const GFreePtr<> scheme(g_uri_parse_scheme(url.c_str()));
    return scheme &&
           (g_ascii_strcasecmp(scheme.get(), "http") == 0 || g_ascii_strcasecmp(scheme.get(), "https") == 0);
}

} // namespace

int browse(const std::string& start) {
    const auto session = Ref<SoupSession>::adopt(soup_session_new());
    std::string url = start;
    // The limit of 20 requests ends a circle of redirects.
    for (int hop = 0; hop < 20 && isWeb(url); ++hop) {
        const auto message = Ref<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
        if (!message) {
            std::cerr << "devservice --browse: not an address: " << url << "\n";
            return 1;
        }
        // libsoup would otherwise follow redirects itself, and the address in them would never
        // reach this loop.
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        Error error;
        const BytesPtr body(soup_session_send_and_read(session.get(), message.get(), nullptr, error.out()));
        if (!body) {
            std::cerr << "devservice --browse: " << url << ": " << error.message() << "\n";
            return 1;
        }
        const auto status = soup_message_get_status(message.get());
        if (SOUP_STATUS_IS_REDIRECTION(status)) {
            const char* location =
                soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
            if (!location)
                return 1;
            url = resolved(url, location);
            continue;
        }
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
        const auto next = refreshOf(std::string(data ? data : "", size));
        if (!next) {
            std::cerr << "devservice --browse: stopped at " << url << " (" << status << ")\n";
            return 1;
        }
        url = resolved(url, *next);
    }
    // Still a web address, so the hops ran out before the chain left the web.
    if (isWeb(url))
        return 1;
    Error error;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
        std::cerr << "devservice --browse: no handler for " << url << ": " << error.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace pelloro::devservice
