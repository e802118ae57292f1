// The built bundle carries the executable without its debug information (every update archive and
// every move copies it); that information stays beside the build, named by the executable's debug link.
#include "Support/BuildFolder.h"

#include <elf.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path bundled = pelloro::buildFolder() / "Pelloro.app/Contents/MacOS/Pelloro";
const fs::path debugFile = pelloro::buildFolder() / "Pelloro.debug";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names and contents of a 64-bit ELF file's sections.
struct Sections {
    std::set<std::string> names;
    std::string debugLink; // the file named by .gnu_debuglink, empty without one

    static Sections of(const std::string& image) {
        Sections sections;
        if (image.size() < sizeof(Elf64_Ehdr) || image.compare(0, SELFMAG, ELFMAG) != 0)
            return sections;
        Elf64_Ehdr header{};
        image.copy(reinterpret_cast<char*>(&header), sizeof header);
        auto section = [&](std::size_t index) {
            Elf64_Shdr entry{};
            image.copy(reinterpret_cast<char*>(&entry), sizeof entry,
                       header.e_shoff + index * header.e_shentsize);
            return entry;
        };
        const auto strings = section(header.e_shstrndx);
        for (std::size_t i = 0; i < header.e_shnum; ++i) {
            const auto entry = section(i);
            const std::string name(image.c_str() + strings.sh_offset + entry.sh_name);
            sections.names.insert(name);
            if (name == ".gnu_debuglink")
                sections.debugLink = std::string(image.c_str() + entry.sh_offset);
        }
        return sections;
    }
};

TEST(BundleExecutable, IsStrippedAndLinksToTheDebugInformationBesideTheBuild) {
    ASSERT_TRUE(fs::exists(bundled));
    const auto inBundle = Sections::of(slurp(bundled));
    ASSERT_TRUE(inBundle.names.contains(".text"));
    for (const char* name : {".debug_info", ".debug_line", ".symtab"})
        EXPECT_FALSE(inBundle.names.contains(name)) << name;
    EXPECT_EQ(inBundle.debugLink, "Pelloro.debug");

    ASSERT_TRUE(fs::exists(debugFile));
    const auto beside = Sections::of(slurp(debugFile));
    EXPECT_TRUE(beside.names.contains(".debug_info"));
    EXPECT_TRUE(beside.names.contains(".symtab"));
}

} // namespace
