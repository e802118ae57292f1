#include "Pelloro/Web/DownloadRules.h"

#include "PelloroCore/Ascii.h"

#include <algorithm>

namespace pelloro::DownloadRules {

namespace {

// Shorter names than this are no file system's limit; a smaller one given is taken as this.
constexpr std::size_t shortestLimit = 16;

// How many bytes of `text` fit in `most` without ending inside a UTF-8 character.
std::size_t wholeCharacters(std::string_view text, std::size_t most) {
    if (text.size() <= most)
        return text.size();
    auto end = most;
    // A character has at most three continuation bytes; past that the text is not UTF-8 anyway.
    for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80; ++step)
        --end;
    return end;
}

// `name` with `number` (" 2", or nothing) before its extension, in at most `limit` bytes: the stem
// gives way, and an extension too long to leave it room counts as part of it.
std::string fitted(const std::string& name, std::string_view number, std::size_t limit) {
    limit = std::max(limit, shortestLimit);
    const std::filesystem::path plain(name);
    auto stem = plain.stem().string();
    auto extension = plain.extension().string();
    if (extension.size() + number.size() > limit / 2) {
        stem = name;
        extension.clear();
    }
    const auto room = limit - extension.size() - number.size();
    stem.resize(wholeCharacters(stem, room));
    return stem + std::string(number) + extension;
}

} // namespace

std::string safeName(std::string_view suggested, std::size_t limit) {
    std::string name;
    for (char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7f)
            continue;
        name += c;
    }
    name.erase(0, name.find_first_not_of('.'));
    if (name.empty())
        return "download";
    return name.size() <= std::max(limit, shortestLimit) ? name : fitted(name, {}, limit);
}

std::variant<std::filesystem::path, std::error_code>
destination(const std::filesystem::path& folder, const std::string& name, std::size_t limit,
            const std::function<Look(const std::filesystem::path&)>& look,
            const std::set<std::filesystem::path>& taken) {
    for (long counter = 1; counter <= mostNumbered; ++counter) {
        const auto candidate = folder / (counter == 1 ? fitted(name, {}, limit)
                                                      : fitted(name, " " + std::to_string(counter), limit));
        if (taken.contains(candidate))
            continue;
        const auto found = look(candidate);
        if (found.error)
            return found.error;
        if (!found.exists)
            return candidate;
    }
    return std::make_error_code(std::errc::file_exists);
}

AfterFinish afterFinish(StartedBy startedBy, bool canBeExecuted) {
    switch (startedBy) {
    case StartedBy::userInServicePage:
        return canBeExecuted ? AfterFinish::reveal : AfterFinish::open;
    case StartedBy::userElsewhere:
        return AfterFinish::reveal;
    case StartedBy::page:
        break;
    }
    return AfterFinish::keep;
}

std::string type(const std::filesystem::path& file) {
    auto extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return Ascii::lowered(extension);
}

} // namespace pelloro::DownloadRules
