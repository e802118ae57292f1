/*
 * Checks how program paths and arguments become the text of a desktop entry, layer by layer: one
 * quoted argument, the joined Exec value with its string escapes, then whole autostart and
 * application entries. The single layers are compared with text spelled out in tables, while
 * readExec undoes all the Exec layers so that a round trip can be compared argument by argument.
 * Input the format cannot hold must give nullopt, not altered text. The tests share no state, so
 * their order does not matter.
 */
#include "Pelloro/Install/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

// Reads an Exec value back the way the entry format says a launcher does: string escapes first, then
// the quoting, then field codes (only "%%" may appear). Strict: a reserved character outside quotes, an
// unknown escape or a field code is a writer's mistake and fails the test.
std::vector<std::string> readExec(std::string_view value) {
    // The string escapes were put on last when writing, so they come off first, over the whole
    // value. Four backslashes in the file become two here, and the quote pass below turns those
    // two into one.
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            line += value[i];
            continue;
        }
        // Steps onto the escaped character, and the loop's own step then passes it. The end has to
        // be checked before value[i] is read again.
        if (++i == value.size())
            throw std::runtime_error("escape at the end");
        switch (value[i]) {
        case 's':
            line += ' ';
            break;
        case 'n':
            line += '\n';
            break;
        case 't':
            line += '\t';
            break;
        case 'r':
            line += '\r';
            break;
        case '\\':
            line += '\\';
            break;
        default:
            throw std::runtime_error("unknown string escape");
        }
    }
    std::vector<std::string> arguments;
    std::string argument;
    // Tells an empty argument from none: a pair of quotes with nothing inside leaves the text
    // empty but sets this, so the empty argument is still kept.
    bool inArgument = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Only a space that ends an argument stores one, so several spaces in a row separate like
        // a single one. The exchange hands the text over and leaves it empty for the next
        // argument.
        if (c == ' ') {
            if (inArgument)
                arguments.push_back(std::exchange(argument, {}));
            inArgument = false;
            continue;
        }
        // Quotes may open an argument but not turn up in one that has begun, so a"b" throws.
        if (c == '"') {
            if (inArgument)
                throw std::runtime_error("quote inside an argument");
            // Shares its index with the outer loop and stops on the closing quote, which the outer
            // step then passes. It has no end condition of its own, so the length is tested before
            // each read.
            for (++i;; ++i) {
                if (i == line.size())
                    throw std::runtime_error("unterminated quote");
                if (line[i] == '"')
                    break;
                if (line[i] == '\\') {
                    // Inside quotes a backslash may stand only before a double quote, a backquote,
                    // a dollar or another backslash. The end test comes first so that line[i] is
                    // not read past the text.
                    if (++i == line.size() ||
                        std::string_view("\"`$\\").find(line[i]) == std::string_view::npos)
                        throw std::runtime_error("bad escape in quotes");
                }
                argument += line[i];
            }
            inArgument = true;
            continue;
        }
        // A percent sign is not in this set because it needs doubling rather than quotes; the
        // field code pass below checks it.
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            throw std::runtime_error(std::string("reserved character outside quotes: ") + c);
        argument += c;
        inArgument = true;
    }
    // The last argument has no space after it to store it.
    if (inArgument)
        arguments.push_back(argument);
    // Field codes.
    for (auto& each : arguments) {
        std::string expanded;
        // Runs after the splitting, on each finished argument: "100%%" gives "100%", while a lone
        // "%f" or a percent sign at the end throws.
        for (std::size_t i = 0; i < each.size(); ++i) {
            if (each[i] == '%') {
                if (i + 1 == each.size() || each[i + 1] != '%')
                    throw std::runtime_error("field code in an argument");
                ++i;
            }
            expanded += each[i];
        }
        each = expanded;
    }
    return arguments;
}

TEST(DesktopEntry, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* argument;
        const char* expected;
    };
    // Only the quoting layer is expected here, so a backslash is doubled once and a tab stays a
    // real tab. A percent sign is doubled but does not call for quotes itself: "/home/100%/x"
    // stays bare, and "/home/100% sure/x" is quoted for its space.
    for (auto [argument, expected] : {
             Case{"/opt/Pelloro.app/Contents/MacOS/Pelloro", "/opt/Pelloro.app/Contents/MacOS/Pelloro"},
             Case{"--login", "--login"},
             Case{"", "\"\""},
             Case{"/home/ann/My Apps/Pelloro", "\"/home/ann/My Apps/Pelloro\""},
             Case{"/home/ann/say \"hi\"", "\"/home/ann/say \\\"hi\\\"\""},
             Case{"/home/ann/it's", "\"/home/ann/it's\""},
             Case{"/home/$USER/x", "\"/home/\\$USER/x\""},
             Case{"/home/`id`/x", "\"/home/\\`id\\`/x\""},
             Case{"/home/a\\b", "\"/home/a\\\\b\""},
             Case{"/home/100%/x", "/home/100%%/x"},
             Case{"/home/100% sure/x", "\"/home/100%% sure/x\""},
             Case{"/home/%f/x", "/home/%%f/x"},
             Case{"/home/zoë/Приложения/x", "/home/zoë/Приложения/x"},
             Case{"/tmp/a;b&c|d<e>f~g*h?i#j(k)", "\"/tmp/a;b&c|d<e>f~g*h?i#j(k)\""},
             Case{"/tmp/tab\there", "\"/tmp/tab\there\""},
             // "=" matters only in the program's name.
             Case{"--x=1", "--x=1"},
         })
        EXPECT_EQ(DesktopEntry::quoteArgument(argument), expected) << argument;
    // The second argument marks the program's name, where an equals sign does call for quotes.
    EXPECT_EQ(DesktopEntry::quoteArgument("/opt/a=b/Pelloro", true), "\"/opt/a=b/Pelloro\"");
}

TEST(DesktopEntry, RefusesWhatTheFormatCannotCarry) {
    // The first value gives its length, 8, because a view made from the bare literal would end at
    // the null byte. The last three are not valid UTF-8: a lone Latin-1 byte, a character cut
    // after its first byte and an overlong slash.
    for (std::string_view argument : {std::string_view("/tmp/a\0b", 8), std::string_view("/tmp/bell\a"),
                                      std::string_view("/tmp/esc\x1b[0m"), std::string_view("/tmp/del\x7f"),
                                      std::string_view("/tmp/latin1-\xe9"), std::string_view("/tmp/cut-\xd0"),
                                      std::string_view("/tmp/overlong-\xc0\xaf")})
        EXPECT_EQ(DesktopEntry::quoteArgument(argument), std::nullopt) << argument;
    // One argument that cannot be written refuses the whole value; it is not left out.
    EXPECT_EQ(DesktopEntry::execValue({"/tmp/ok", "/tmp/bad\x01"}), std::nullopt);
    EXPECT_EQ(DesktopEntry::execValue({}), std::nullopt);
    // An empty string is a valid argument, written as two quotes, but not a valid program.
    EXPECT_EQ(DesktopEntry::execValue({""}), std::nullopt);
    EXPECT_EQ(DesktopEntry::autostartEntry("/tmp/\x1b"), std::nullopt);
}

TEST(DesktopEntry, ExecValueAsWrittenInTheFile) {
    struct Case {
        const char* program;
        const char* expected;
    };
    // Both layers apply here, quoting and then string escapes. For "/home/$x" the quoting puts one
    // backslash before the dollar, and the escaping doubles that backslash.
    for (auto [program, expected] : {
             Case{"/opt/Pelloro", "/opt/Pelloro --login"},
             Case{"/home/ann/My Apps/Pelloro", "\"/home/ann/My Apps/Pelloro\" --login"},
             // One backslash takes four characters in the file, a dollar two before it.
             Case{"/home/a\\b", "\"/home/a\\\\\\\\b\" --login"},
             Case{"/home/$x", "\"/home/\\\\$x\" --login"},
             Case{"/home/new\nline", "\"/home/new\\nline\" --login"},
             Case{"/home/100%", "/home/100%% --login"},
         })
        EXPECT_EQ(DesktopEntry::execValue({program, "--login"}), expected) << program;
}

TEST(DesktopEntry, ReadersGetTheSameArgumentsBack) {
    std::vector<std::string> paths = {
        "/home/ann/Applications/Pelloro.app/Contents/MacOS/Pelloro",
        "/home/ann/My Apps/Pelloro.app/Contents/MacOS/Pelloro",
        "/home/ann/\"quoted\"/Pelloro",
        "/home/ann/it's mine/Pelloro",
        "/home/ann/$HOME/`rm -rf ~`/Pelloro",
        "/home/ann/back\\slash\\\\double/Pelloro",
        "/home/ann/100% %f %u %%/Pelloro",
        "/home/zoë/アプリ/Pelloro",
        "/home/ann/tab\tnew\nline\rreturn/Pelloro",
        " /leading space",
        "/trailing space ",
        "/a=b/Pelloro",
        "/;&|<>~*?#()/Pelloro",
    };
    for (const auto& path : paths) {
        // The empty argument and the one with a space follow each path, so arguments lost, joined
        // or split after the path show up too. Paths with a backslash or percent sign come back as
        // the program itself: execValue does not go through the shell as autostartEntry does.
        auto value = DesktopEntry::execValue({path, "--login", "", "a b"});
        ASSERT_TRUE(value) << path;
        EXPECT_EQ(readExec(*value), (std::vector<std::string>{path, "--login", "", "a b"})) << *value;
    }
}

TEST(DesktopEntry, EscapesStringValues) {
    EXPECT_EQ(DesktopEntry::escapeValue("/opt/Pelloro"), "/opt/Pelloro");
    // Only the leading space is written as \s, since a reader drops plain spaces after the equals
    // sign; the space between a and b stays as it is.
    EXPECT_EQ(DesktopEntry::escapeValue(" a b\\c\nd\te\rf"), "\\sa b\\\\c\\nd\\te\\rf");
}

TEST(DesktopEntry, AutostartEntryText) {
    // TryExec holds the bare path even though it has a space, while Exec needs the quotes.
    EXPECT_EQ(DesktopEntry::autostartEntry("/home/ann/My Apps/Pelloro.app/Contents/MacOS/Pelloro"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.5\n"
              "Name=Pelloro\n"
              "TryExec=/home/ann/My Apps/Pelloro.app/Contents/MacOS/Pelloro\n"
              "Exec=\"/home/ann/My Apps/Pelloro.app/Contents/MacOS/Pelloro\" --login\n"
              "Terminal=false\n"
              "StartupNotify=false\n"
              "X-GNOME-Autostart-enabled=true\n");

    // A path that tries to end the line and add a key of its own stays one value.
    auto entry = DesktopEntry::autostartEntry("/tmp/x\nExec=/bin/evil");
    ASSERT_TRUE(entry);
    // The searched text starts with a real line break, which is what would begin a new key. In the
    // entry the break is a backslash and an n, so the rest stays on the TryExec line.
    EXPECT_EQ(entry->find("\nExec=/bin/evil"), std::string::npos);
    EXPECT_NE(entry->find("TryExec=/tmp/x\\nExec=/bin/evil\n"), std::string::npos);
}

TEST(DesktopEntry, ApplicationEntriesShareTheirFirstLines) {
    struct Case {
        std::vector<DesktopEntry::Field> fields;
        std::string text;
    };
    const std::string start = "[Desktop Entry]\nType=Application\nVersion=1.5\nName=Pelloro\n";
    // Fields follow the shared lines in the order given, unsorted. Their values go in as they are:
    // "%u" is not doubled, and an empty Icon still gets its line.
    const Case cases[] = {
        {{}, start},
        {{{"Exec", "pelloro %u"}}, start + "Exec=pelloro %u\n"},
        {{{"Terminal", "false"}, {"Categories", "Network;Email;"}, {"Icon", ""}},
         start + "Terminal=false\nCategories=Network;Email;\nIcon=\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::applicationEntry(c.fields), c.text);
}

// GLib finds the program before it reads "%%" back, and systemd's autostart generator skips an entry
// whose program path holds a backslash; such a path goes in as an argument of the shell instead.
TEST(DesktopEntry, ProgramsReadersCannotFindStartThroughTheShell) {
    for (const std::string path :
         {"/home/ann/100% done/Pelloro", "/home/ann/back\\slash/Pelloro", "/home/ann/100%\\both/Pelloro"}) {
        SCOPED_TRACE(path);
        auto entry = DesktopEntry::autostartEntry(path);
        ASSERT_TRUE(entry);
        // The line break in the search keeps it from matching inside "TryExec=". The 6 is the
        // length of the searched text, so start is the first character of the value.
        auto start = entry->find("\nExec=") + 6;
        auto value = entry->substr(start, entry->find('\n', start) - start);
        // With -c the shell takes the argument after the script as $0 and the rest as "$@", so it
        // runs the path with --login and never parses the path as script text.
        EXPECT_EQ(readExec(value),
                  (std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\"", path, "--login"}));
        // TryExec still names the app's own path, not /bin/sh, and gets string escapes only, so
        // its percent sign stays single.
        EXPECT_NE(entry->find("\nTryExec=" + DesktopEntry::escapeValue(path) + "\n"), std::string::npos);
    }
}

TEST(DesktopEntry, AutostartPath) {
    EXPECT_EQ(DesktopEntry::autostartFileName(), "com.pelloro.mac.desktop");
    EXPECT_EQ(DesktopEntry::autostartPath("/home/ann/.config"),
              std::filesystem::path("/home/ann/.config/autostart/com.pelloro.mac.desktop"));
}

} // namespace
