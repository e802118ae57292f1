// The settings file is the user's to edit and anything can write it. Whatever it holds, the store
// starts (setting a bad file aside), and what it saves then is compact, within the depth it accepts,
// and reads back with the change made.
#include "Platform/Linux/FileSettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace fs = std::filesystem;

namespace {

// One folder for the run, in memory where there is such a file system.
const fs::path& folder() {
    static const fs::path made = [] {
        std::string pattern = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              "pelloro-settings-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return made;
}

std::size_t depth(const nlohmann::json& value) {
    std::size_t deepest = 0;
    if (value.is_structured())
        for (const auto& item : value)
            deepest = std::max(deepest, depth(item));
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = folder() / "defaults.json";
    fs::remove(file);
    fs::remove(folder() / "defaults.json.corrupt");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const pelloro::FileSettingsStore first(file);
    const auto kept = first.value("shortcut");
    const_cast<pelloro::FileSettingsStore&>(first).setValue("fuzz", 1);

    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto parsed = nlohmann::json::parse(saved, nullptr, false);
    if (!parsed.is_object() || depth(parsed) > pelloro::FileSettingsStore::deepestValue + 1)
        std::abort();
    // Compact: never much more than what was read, whatever its nesting.
    if (saved.size() > size + 64)
        std::abort();

    const pelloro::FileSettingsStore second(file);
    if (second.value("fuzz") != nlohmann::json(1) || second.value("shortcut") != kept)
        std::abort();
    return 0;
}
