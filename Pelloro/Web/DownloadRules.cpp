#include "Pelloro/Web/DownloadRules.h"

#include <cctype>

namespace pelloro::DownloadRules {

std::string safeName(std::string_view suggested) {
    std::string name;
    for (char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7f)
            continue;
        name += c;
    }
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? "download" : name;
}

std::filesystem::path destination(const std::filesystem::path& folder, const std::string& name,
                                  const std::function<bool(const std::filesystem::path&)>& exists,
                                  const std::set<std::filesystem::path>& taken) {
    auto free = [&](const std::filesystem::path& path) { return !taken.contains(path) && !exists(path); };
    auto candidate = folder / name;
    if (free(candidate))
        return candidate;
    const std::filesystem::path plain(name);
    const auto stem = plain.stem().string();
    const auto extension = plain.extension().string();
    for (long counter = 2;; ++counter) {
        candidate = folder / (stem + " " + std::to_string(counter) + extension);
        if (free(candidate))
            return candidate;
    }
}

AfterFinish afterFinish(bool userStarted, bool canBeExecuted) {
    if (!userStarted)
        return AfterFinish::keep;
    return canBeExecuted ? AfterFinish::reveal : AfterFinish::open;
}

std::string type(const std::filesystem::path& file) {
    auto extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace pelloro::DownloadRules
