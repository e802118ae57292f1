// Presses keys on the X display in $DISPLAY (XTest) as its input asks, one chord a line, e.g.
// "ctrl+super+m" or "Escape", and answers each with "pressed MS": the Unix time in milliseconds (with
// fractions) just before the chord's last key went down. bench/panel-show starts it once and times a
// press from that moment; a new xdotool for each press would add its own start, tens to hundreds of
// milliseconds on a busy machine, to every figure.
//
//   PressKeys        (then lines on stdin; an empty line or the end of input ends it)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// xdotool's names for the modifiers, as the benchmarks write chords.
KeySym keySym(const std::string& name) {
    static const std::map<std::string, std::string> modifiers{
        {"ctrl", "Control_L"}, {"super", "Super_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}};
    const auto modifier = modifiers.find(name);
    return XStringToKeysym(modifier == modifiers.end() ? name.c_str() : modifier->second.c_str());
}

double unixMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

} // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "PressKeys: cannot open the display\n";
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::cerr << "PressKeys: the display has no XTest\n";
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line) && !line.empty()) {
        std::vector<KeyCode> keys;
        std::istringstream names(line);
        for (std::string name; std::getline(names, name, '+');) {
            const KeyCode code = XKeysymToKeycode(display, keySym(name));
            if (code == 0) {
                std::cerr << "PressKeys: no key for " << name << "\n";
                return 1;
            }
            keys.push_back(code);
        }
        for (std::size_t i = 0; i + 1 < keys.size(); ++i)
            XTestFakeKeyEvent(display, keys[i], True, CurrentTime);
        XSync(display, False);
        const double pressed = unixMs();
        XTestFakeKeyEvent(display, keys.back(), True, CurrentTime);
        XFlush(display);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            XTestFakeKeyEvent(display, *key, False, CurrentTime);
        XSync(display, False);
        std::printf("pressed %.3f\n", pressed);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
