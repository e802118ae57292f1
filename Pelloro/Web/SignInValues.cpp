/*
 * Makes the values that a sign-in sends out and reads those that come back. The proof from
 * randomProof() is hashed by state() for the start address and sent itself by finishAddress(), so
 * the caller must keep the same string from start to finish. readCallback() only picks items out
 * of the callback; appPath() is the step that checks its return path.
 */
#include "Pelloro/Web/SignInValues.h"

#include "Pelloro/Services/API.h"
#include "PelloroCore/Ascii.h"
#include "PelloroCore/LinkPolicy.h"

#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <vector>

namespace pelloro::SignIn {

namespace {

std::string withoutTrailingSlash(std::string_view base) {
    std::string text(base);
    if (text.ends_with('/'))
        text.pop_back();
    return text;
}

} // namespace

bool systemRandom(std::span<unsigned char> bytes) {
    return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::string base64url(std::span<const unsigned char> bytes) {
    // Base64 writes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a NUL that its
    // returned length leaves out. For 32 bytes that is 44 characters and a buffer of 45; dropping
    // the one "=" leaves 43.
    std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), bytes.data(), static_cast<int>(bytes.size()));
    std::string text(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
    std::erase(text, '=');
    for (auto& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

std::optional<std::string> randomProof(const RandomBytes& random) {
    std::array<unsigned char, 32> bytes{};
    if (!random || !random(bytes))
        return std::nullopt;
    return base64url(bytes);
}

std::string state(std::string_view proof) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    // The digest covers the proof's encoded characters, not the random bytes they came from.
    SHA256(reinterpret_cast<const unsigned char*>(proof.data()), proof.size(), digest.data());
    return base64url(digest);
}

std::string returnPath(const std::optional<std::string>& address, std::string_view base) {
    if (!address || !LinkPolicy::isApp(*address, base))
        return "/inbox";
    const auto url = boost::urls::parse_uri(*address);
    if (!url)
        return "/inbox";
    // The encoded parts are copied without decoding, and a fragment is left out: "/a%20b?x=1#y"
    // gives "/a%20b?x=1".
    std::string back = url->encoded_path().empty() ? std::string("/") : std::string(url->encoded_path());
    if (url->has_query())
        back += "?" + std::string(url->encoded_query());
    return back;
}

std::string startAddress(std::string_view base, std::string_view state, std::string_view back) {
    return withoutTrailingSlash(base) + "/api/mac/google?state=" + API::Paths::queryValue(state) +
           "&return=" + API::Paths::queryValue(back);
}

std::string finishAddress(std::string_view base, std::string_view token, std::string_view proof,
                          std::string_view back) {
    return withoutTrailingSlash(base) + "/api/mac/google/finish?token=" + API::Paths::queryValue(token) +
           "&proof=" + API::Paths::queryValue(proof) + "&return=" + API::Paths::queryValue(back);
}

std::string page(std::string_view base, std::string_view back, const std::optional<std::string>& code) {
    const auto fallback = withoutTrailingSlash(base) + "/inbox";
    // The parsed view points into its text, which must outlive it.
    const auto joined = withoutTrailingSlash(base) + std::string(back);
    const auto parsed = boost::urls::parse_uri(joined);
    if (!parsed)
        return fallback;
    boost::urls::url url(*parsed);
    if (code) {
        // params() escapes what it is given, so a code containing "&" remains a single item.
        url.params().erase("error");
        url.params().append({"error", *code});
    }
    return std::string(url.buffer());
}

bool isCallback(std::string_view address) {
    // The size test keeps the index in range, and the colon stops a longer scheme that merely
    // begins with this one.
    return address.size() > callbackScheme.size() && address[callbackScheme.size()] == ':' &&
           Ascii::startsWithIgnoringCase(address, callbackScheme);
}

Callback readCallback(std::string_view address) {
    Callback callback;
    const auto url = boost::urls::parse_uri(address);
    if (!url || !url->has_query())
        return callback;
    auto first = [&](std::string_view name, std::optional<std::string>& into) {
        // Only the first item of the name is looked at: "token=&token=x" leaves the token absent.
        // Values come out of params() with their escapes decoded.
        auto found = url->params().find(name);
        if (found != url->params().end() && (*found).has_value && !(*found).value.empty())
            into = (*found).value;
    };
    first("token", callback.token);
    first("error", callback.error);
    first("return", callback.back);
    return callback;
}

std::optional<std::string> appPath(const std::optional<std::string>& back, std::string_view base) {
    // A reference that begins with "//" names a host instead of a path, and browsers read "\" as
    // "/" in web addresses.
    if (!back || !back->starts_with('/') || back->starts_with("//") || back->find('\\') != std::string::npos)
        return std::nullopt;
    // The joined address must read as it stands: it becomes the page a retry loads.
    const auto joined = withoutTrailingSlash(base) + *back;
    // A path that would need repair, such as one with a bare space, fails to parse and is refused.
    if (!boost::urls::parse_uri(joined) || !LinkPolicy::isApp(joined, base))
        return std::nullopt;
    return back;
}

} // namespace pelloro::SignIn
