#include "PelloroCore/LinkPolicy.h"

#include "PelloroCore/Ascii.h"
#include "PelloroCore/ProductConfig.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/url_view.hpp>
#include <optional>

namespace pelloro::LinkPolicy {
namespace {

namespace urls = boost::urls;

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of a leading "scheme:" (RFC 3986), colon included; 0 when there is none.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i + 1;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

constexpr auto pathChars = urls::pchars + '/';
constexpr auto queryChars = urls::pchars + '/' + '?';

// Percent-encodes what RFC 3986 does not allow in `part`, keeping escapes that are already valid.
std::string escapeStray(std::string_view part, const urls::grammar::lut_chars& allowed) {
    std::string out;
    while (!part.empty()) {
        auto percent = part.find('%');
        out += urls::encode(part.substr(0, percent), allowed);
        if (percent == std::string_view::npos)
            break;
        if (percent + 2 < part.size() && isHexDigit(part[percent + 1]) && isHexDigit(part[percent + 2])) {
            out.append(part.substr(percent, 3));
            part.remove_prefix(percent + 3);
        } else {
            out += "%25";
            part.remove_prefix(percent + 1);
        }
    }
    return out;
}

// The web view hands over addresses in the web's own serialisation, which leaves a few characters
// that RFC 3986 wants escaped ("|", "^", "[", "]", a second "#"...) raw in paths, queries and
// fragments. Those are escaped here so that such an address still reads; the scheme and the
// authority are never touched, so a malformed host stays unreadable and the address is ignored.
std::string escapedForm(std::string_view text) {
    std::string out;
    auto scheme = schemeLength(text);
    out.append(text.substr(0, scheme));
    text.remove_prefix(scheme);
    if (text.starts_with("//")) {
        auto authority = text.substr(0, text.find_first_of("/?#", 2));
        out.append(authority);
        text.remove_prefix(authority.size());
    }
    auto hash = text.find('#');
    auto beforeHash = text.substr(0, hash);
    auto question = beforeHash.find('?');
    out += escapeStray(beforeHash.substr(0, question), pathChars);
    if (question != std::string_view::npos) {
        out += '?';
        out += escapeStray(beforeHash.substr(question + 1), queryChars);
    }
    if (hash != std::string_view::npos) {
        out += '#';
        out += escapeStray(text.substr(hash + 1), queryChars);
    }
    return out;
}

// Reads an address; `storage` holds the escaped text when the address needed escaping, and must outlive
// the answer.
std::optional<urls::url_view> read(std::string_view text, std::string& storage) {
    if (auto parsed = urls::parse_uri_reference(text))
        return *parsed;
    storage = escapedForm(text);
    if (auto parsed = urls::parse_uri_reference(storage))
        return *parsed;
    return std::nullopt;
}

// Lower case; empty when the address has no host.
std::string hostOf(const urls::url_view_base& url) {
    return url.has_authority() ? Ascii::lowered(url.host()) : "";
}

// The port's number as text without leading zeros; none when the address names no port.
std::optional<std::string_view> portOf(const urls::url_view_base& url) {
    if (!url.has_port() || url.port().empty())
        return std::nullopt;
    std::string_view port = url.port();
    auto firstNonZero = port.find_first_not_of('0');
    return firstNonZero == std::string_view::npos ? port.substr(port.size() - 1) : port.substr(firstNonZero);
}

std::optional<std::string> schemeOf(const urls::url_view_base& url) {
    if (!url.has_scheme())
        return std::nullopt;
    return Ascii::lowered(url.scheme());
}

HostSet makeSet(std::initializer_list<std::string_view> hosts) {
    HostSet set;
    for (auto host : hosts)
        if (!host.empty())
            set.insert(Ascii::lowered(host));
    return set;
}

std::string_view serviceHost() {
    static const std::string host = [] {
        std::string storage;
        auto base = read(product::serviceBase, storage);
        return base ? hostOf(*base) : std::string();
    }();
    return host;
}

bool isApp(const urls::url_view_base& url, const std::optional<urls::url_view>& base) {
    auto host = hostOf(url);
    if (host.empty())
        return false;
    if (appHosts().contains(host))
        return schemeOf(url) == "https";
    if (!base)
        return false;
    auto baseHost = hostOf(*base);
    return !baseHost.empty() && baseHost == host && schemeOf(url) == schemeOf(*base) &&
           portOf(url) == portOf(*base);
}

bool isFile(const urls::url_view_base& url) {
    auto path = Ascii::lowered(url.path());
    if (path.find("/attachments/") != std::string::npos)
        return true;
    for (std::string_view ending : {"/download", ".eml", ".pdf", ".csv", ".mbox", ".zip"})
        if (path.ends_with(ending))
            return true;
    return false;
}

} // namespace

const HostSet& appHosts() {
    static const HostSet hosts = makeSet({serviceHost(), product::inboxHost, product::marketingHost});
    return hosts;
}

const HostSet& passThroughHosts() {
    static const HostSet hosts = makeSet({product::checkoutHost, product::billingHost});
    return hosts;
}

const HostSet& googleSignInHosts() {
    static const HostSet hosts = makeSet({product::googleSignInHost});
    return hosts;
}

LinkDecision decide(std::string_view address, std::string_view base, bool mainFrame, bool newWindow,
                    bool userClick, bool storeCopy) {
    std::string storage, baseStorage;
    auto url = read(address, storage);
    if (!url || !url->has_scheme())
        return LinkDecision::ignore;
    auto scheme = Ascii::lowered(url->scheme());
    if (scheme == "javascript")
        return LinkDecision::ignore;
    if (scheme == "about" || scheme == "blob" || scheme == "data")
        return newWindow ? LinkDecision::download : LinkDecision::stay;
    if (scheme != "http" && scheme != "https") {
        // Handing an address to another application is the user's call: a link the user clicks, in
        // any frame (a message shown in a frame holds mail and meeting links), or a new window. A
        // frame that navigates to a custom scheme by itself could otherwise launch applications at
        // will. Local files are never the page's to open.
        if (scheme == "file")
            return LinkDecision::ignore;
        return userClick || newWindow ? LinkDecision::openOutside : LinkDecision::ignore;
    }

    if (isApp(*url, read(base, baseStorage)))
        return !newWindow     ? LinkDecision::stay
               : isFile(*url) ? LinkDecision::download
                              : LinkDecision::openOutside;

    auto host = hostOf(*url);
    if (googleSignInHosts().contains(host) && (mainFrame || newWindow))
        return LinkDecision::signInWithGoogle;
    if (passThroughHosts().contains(host) && mainFrame) {
        // The payment pages load inside the panel, except in a store copy, which must send them out.
        return newWindow || storeCopy ? LinkDecision::openOutside : LinkDecision::stay;
    }
    if (newWindow || mainFrame || userClick)
        return LinkDecision::openOutside;
    // A frame inside the page that loads by itself.
    return LinkDecision::stay;
}

bool isApp(std::string_view address, std::string_view base) {
    std::string storage, baseStorage;
    auto url = read(address, storage);
    return url && isApp(*url, read(base, baseStorage));
}

bool isFile(std::string_view address) {
    std::string storage;
    auto url = read(address, storage);
    return url && isFile(*url);
}

} // namespace pelloro::LinkPolicy
