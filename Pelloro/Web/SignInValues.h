// The values of a Google sign-in: the one-time proof and the state derived from it, the path the user
// returns to, and the service's start, finish and page addresses.
//
// Each sign-in makes a new proof, 32 random bytes in unpadded base64url. The start address carries
// only its SHA-256 (the state); the proof itself goes to the service at the very end, in the finish
// address, so only this run of the app can finish a sign-in it started (RFC 7636's S256 pair).
//
//   auto proof = SignIn::randomProof(SignIn::systemRandom);   // none: the random source failed
//   launcher.open(SignIn::startAddress(base, SignIn::state(*proof), SignIn::returnPath(shown, base)), ...);
//
// Addresses that come back from outside (the browser's callback) are read as untrusted: its "return"
// is used only when it is one of the app's own paths.
//
// Plain values; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelloro::SignIn {

// The scheme of the browser's callback.
inline constexpr std::string_view callbackScheme = "pelloro-mac";

// Fills the span with random bytes; false when the source failed.
using RandomBytes = std::function<bool(std::span<unsigned char>)>;
// The system's cryptographically secure generator (OpenSSL).
bool systemRandom(std::span<unsigned char> bytes);

// Unpadded base64url ("-" and "_", no "=").
std::string base64url(std::span<const unsigned char> bytes);

// 43 characters from 32 random bytes; none when the source failed (never a fixed value).
std::optional<std::string> randomProof(const RandomBytes& random);
// The base64url SHA-256 of the proof's bytes: 43 characters.
std::string state(std::string_view proof);

// Where the user returns: the path and query of `address` as it carries them (escapes kept), "/" for
// an empty path, when it is one of the app's pages; else "/inbox".
std::string returnPath(const std::optional<std::string>& address, std::string_view base);

// base + "/api/mac/google?state=…&return=…"
std::string startAddress(std::string_view base, std::string_view state, std::string_view back);
// base + "/api/mac/google/finish?token=…&proof=…&return=…"
std::string finishAddress(std::string_view base, std::string_view token, std::string_view proof,
                          std::string_view back);
// The service's page at `back`, with one "error" item (replacing any) when a code is given; base +
// "/inbox" when `back` does not form an address.
std::string page(std::string_view base, std::string_view back, const std::optional<std::string>& code);

// What the browser handed back: the first item of each name, an item without a value counting as
// absent.
struct Callback {
    std::optional<std::string> token;
    std::optional<std::string> error;
    std::optional<std::string> back;
};
// Whether `address` is a callback of the sign-in (its scheme, any case).
bool isCallback(std::string_view address);
// The callback's items; all absent when it has no query or does not read as an address.
Callback readCallback(std::string_view address);

// `back` when it is a path of the app: one leading "/" (not "//"), no "\", and base + back reads as
// an address as it stands and is one of the app's; else none.
std::optional<std::string> appPath(const std::optional<std::string>& back, std::string_view base);

} // namespace pelloro::SignIn
