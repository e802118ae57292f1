/*
 * Builds the failure values and turns each into its one-line English description. The factories
 * wrap their arguments in the matching case, description() picks the wording by visiting the
 * variant, and UpdateException fixes that text as its what() when it is made. Tool output alone is
 * shortened on the way.
 */
#include "Pelloro/Staging/UpdateError.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace pelloro {

namespace {

// A tool's output is shown only in part; the cut falls between characters as a reader sees them,
// so neither a UTF-8 sequence nor an accent and its letter are split.
std::string firstCharacters(const std::string& text, int count) {
    // A character takes at least one byte, so a text of no more than count bytes can't hold too
    // many characters and needs no ICU.
    if (text.size() <= static_cast<std::size_t>(count))
        return text;
    // The scan needs no more than a generous stretch of the text, which keeps huge outputs cheap
    // and within the iterator's 32-bit offsets.
    const std::int64_t scanned = static_cast<std::int64_t>(std::min<std::size_t>(text.size(), 1 << 20));
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer utext(utext_openUTF8(nullptr, text.data(), scanned, &status));
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a working iterator the cut counts bytes instead of characters.
    if (U_FAILURE(status))
        return text.substr(0, static_cast<std::size_t>(count));
    characters->setText(utext.getAlias(), status);
    if (U_FAILURE(status))
        return text.substr(0, static_cast<std::size_t>(count));
    // Offsets are bytes of the UTF-8 text, as the iterator reads it through UText. For "e", a
    // two-byte combining accent and "x" with count 1, next() gives 3, so the letter keeps its
    // accent.
    std::int32_t end = characters->first();
    for (int i = 0; i < count; ++i) {
        std::int32_t next = characters->next();
        // The scan ended before count characters were found. If it covered the whole text, nothing
        // is cut; otherwise the text stops at the last boundary reached.
        if (next == icu::BreakIterator::DONE)
            return scanned == static_cast<std::int64_t>(text.size()) ? text : text.substr(0, end);
        end = next;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

// Merges the lambdas into one visitor; a variant case without a lambda here fails to compile.
template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

UpdateError UpdateError::server(std::int64_t status, std::string host) {
    return {Server{status, std::move(host)}};
}
UpdateError UpdateError::feed(std::string problem) {
    return {Feed{std::move(problem)}};
}
UpdateError UpdateError::checksum(std::string digest) {
    return {Checksum{std::move(digest)}};
}
UpdateError UpdateError::signature(std::int32_t status, std::string text) {
    return {Signature{status, std::move(text)}};
}
UpdateError UpdateError::contents(std::string difference) {
    return {Contents{std::move(difference)}};
}
UpdateError UpdateError::tool(std::string tool, std::int32_t status, std::string output) {
    return {Tool{std::move(tool), status, std::move(output)}};
}

std::string UpdateError::description() const {
    return std::visit(
        Overloaded{
            [](const Server& e) { return e.host + " answered " + std::to_string(e.status); },
            [](const Feed& e) { return "the update feed is wrong: " + e.problem; },
            [](const Checksum& e) { return "the download's SHA-256 is " + e.digest + ", not the feed's"; },
            [](const Signature& e) {
                return "the new version's signature didn't pass (" + std::to_string(e.status) +
                       "): " + e.text;
            },
            [](const Contents& e) { return "the new version isn't what the feed said: " + e.difference; },
            [](const Tool& e) {
                return e.tool + " failed (" + std::to_string(e.status) +
                       "): " + firstCharacters(e.output, 300);
            },
        },
        value);
}

// The base is initialized before error_, so description() reads the error before it is moved from.
UpdateException::UpdateException(UpdateError error)
    : std::runtime_error(error.description()), error_(std::move(error)) {}

} // namespace pelloro
