// Every text the app can show names Linux places, never the other desktop system's: the test reads the
// string literals of the app's sources, as the compiler joins them, and looks for that system's words.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pelloro {
namespace {

namespace fs = std::filesystem;

struct Literal {
    std::string text;
    int line = 0;
};

// The string literals of C++ source, adjacent ones joined as the compiler joins them; comments and
// character literals are skipped. Escapes are kept as written, which is enough to find words.
std::vector<Literal> literalsOf(const std::string& source) {
    std::vector<Literal> literals;
    bool joinNext = false;
    int line = 1;
    for (std::size_t at = 0; at < source.size();) {
        const char c = source[at];
        if (c == '\n') {
            ++line;
            ++at;
        } else if (source.compare(at, 2, "//") == 0) {
            at = source.find('\n', at);
            if (at == std::string::npos)
                break;
        } else if (source.compare(at, 2, "/*") == 0) {
            const auto end = source.find("*/", at + 2);
            const auto stop = end == std::string::npos ? source.size() : end + 2;
            for (auto i = at; i < stop; ++i)
                line += source[i] == '\n';
            at = stop;
        } else if (c == '\'') {
            ++at;
            while (at < source.size() && source[at] != '\'')
                at += source[at] == '\\' ? 2 : 1;
            ++at;
            joinNext = false;
        } else if (c == '"' || source.compare(at, 2, "R\"") == 0 || source.compare(at, 3, "u8\"") == 0) {
            std::string text;
            const int startLine = line;
            if (source[at] == 'R') {
                const auto open = source.find('(', at);
                const std::string close = ")" + source.substr(at + 2, open - at - 2) + "\"";
                const auto end = source.find(close, open);
                text = source.substr(open + 1, end - open - 1);
                for (const char k : text)
                    line += k == '\n';
                at = end + close.size();
            } else {
                at = source.find('"', at) + 1;
                while (at < source.size() && source[at] != '"') {
                    if (source[at] == '\\')
                        text += source[at++];
                    text += source[at++];
                }
                ++at;
            }
            if (joinNext && !literals.empty())
                literals.back().text += text;
            else
                literals.push_back({text, startLine});
            joinNext = true;
        } else {
            if (!std::isspace(static_cast<unsigned char>(c)))
                joinNext = false;
            ++at;
        }
    }
    return literals;
}

// The other system's names for its places and keys.
const std::regex foreignWords(R"(\bMac\b|\bmacOS\b|Mac OS|\bFinder\b|\bSpotlight\b|\bDock\b|\bLaunchpad\b|)"
                              R"(Force Quit|[Mm]enu bar|System Settings|System Preferences|\bCommand\b|)"
                              R"(\bCmd\b|⌘|⌥)");

// Texts no one reads: report event names and sources, which keep their names, the web session's
// browser name, and the symbols of the reports' shortcut form. Each with the file it is in.
const std::set<std::pair<std::string, std::string>> unread{
    {"Pelloro/Shell/AppDelegate.cpp", "menu bar"},
    {"Pelloro/Shell/StatusItemController.cpp", "menu bar icon shown"},
    {"Pelloro/Shell/StatusItemController.cpp", "menu bar icon hidden"},
    {"Pelloro/Shell/StatusMenu.cpp", "menu bar menu"},
    {"Pelloro/Update/Updater.cpp", "update needs newer macOS"},
    {"Pelloro/Services/WebSession.h",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "},
    {"PelloroCore/Shortcut.cpp", "⌥"},
    {"PelloroCore/Shortcut.cpp", "⌘"},
};

TEST(UserFacingWords, NoTextNamesTheOtherSystemsPlaces) {
    const fs::path root = PELLORO_SOURCE_DIR;
    int files = 0;
    std::vector<std::string> found;
    for (const char* folder : {"Pelloro", "PelloroCore", "Platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            ++files;
            std::ifstream in(entry.path());
            std::stringstream source;
            source << in.rdbuf();
            const std::string file = entry.path().lexically_relative(root).generic_string();
            for (const auto& literal : literalsOf(source.str())) {
                if (!std::regex_search(literal.text, foreignWords))
                    continue;
                if (unread.contains({file, literal.text}))
                    continue;
                found.push_back(file + ":" + std::to_string(literal.line) + ": \"" + literal.text + "\"");
            }
        }
    }
    ASSERT_GT(files, 100) << "the sources were not found under " << root;
    std::string list;
    for (const auto& place : found)
        list += place + "\n";
    EXPECT_TRUE(found.empty()) << list;
}

TEST(UserFacingWords, LiteralsAreReadAsTheCompilerJoinsThem) {
    const auto literals =
        literalsOf("a = \"Pelloro is in your menu \"\n    \"bar\"; // \"Mac\"\n"
                   "char q = '\"'; b(\"x\", \"y\"); /* \"Dock\" */ c = R\"css(Finder)css\";");
    std::vector<std::string> texts;
    for (const auto& literal : literals)
        texts.push_back(literal.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Pelloro is in your menu bar", "x", "y", "Finder"}));
}

} // namespace
} // namespace pelloro
