/*
 * Splits text at its dots and fills major, minor and patch in turn. `read` and `readWhole` share
 * that walk and differ only in the function they pass to turn a piece into a number.
 */
#include "PelloroCore/Version.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>

namespace pelloro {

namespace {

Version readPieces(std::string_view text, std::int64_t (*number)(std::string_view)) {
    Version version;
    std::int64_t* const parts[] = {&version.major, &version.minor, &version.patch};
    std::size_t filled = 0;
    while (!text.empty() && filled < std::size(parts)) {
        const auto dot = text.find('.');
        const auto piece = text.substr(0, dot);
        // After the last piece the rest becomes empty, which ends the loop.
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        if (!piece.empty())
            *parts[filled++] = number(piece);
    }
    return version;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::int64_t Version::number(std::string_view piece) {
    // from_chars would take a leading "-" as a sign; a version has none.
    if (piece.empty() || !isDigit(piece.front()))
        return 0;
    std::int64_t value = 0;
    const auto read = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Parsing stops at the first character that is not a digit, so "0-18" gives 0 and "9-rc1"
    // gives 9; a number too large sets `ec`.
    return read.ec == std::errc() ? value : 0;
}

std::int64_t Version::wholeNumber(std::string_view piece) {
    return std::all_of(piece.begin(), piece.end(), isDigit) ? number(piece) : 0;
}

Version Version::read(std::string_view text) {
    return readPieces(text, &Version::number);
}

Version Version::readWhole(std::string_view text) {
    return readPieces(text, &Version::wholeNumber);
}

} // namespace pelloro
