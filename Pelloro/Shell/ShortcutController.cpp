#include "Pelloro/Shell/ShortcutController.h"

#include "Pelloro/Services/Reporter.h"
#include "Platform/Log.h"

#include <nlohmann/json.hpp>

namespace pelloro {
namespace {

// What the reports say about a failed registration; the shortcut is shown with the built-in key names
// so reports read the same whatever the user's layout.
ReportProps failureDetails(const HotKey::Failure& failure, const Shortcut& shortcut) {
    ReportProps props{{"shortcut", shortcut.reportText()}};
    if (failure.kind == HotKey::Failure::Kind::taken) {
        props.emplace("reason", "taken");
    } else {
        props.emplace("reason", "refused");
        props.emplace("status", failure.status);
    }
    return props;
}

} // namespace

ShortcutController::ShortcutController(AppModel& model, SettingsStore& settings, Reporter& reporter,
                                       std::unique_ptr<HotKey> hotKey, const KeyboardLayout& layout,
                                       std::function<void(UserTime press)> onPress)
    : model_(model), settings_(settings), reporter_(reporter), hotKey_(std::move(hotKey)), layout_(layout) {
    hotKey_->onPress = std::move(onPress);

    const Shortcut shortcut = storedOrStandard(settings_);
    model_.shortcut.set(shortcut);
    if (auto failure = registerModelShortcut()) {
        // The stored value stays: the other program may let go of the keys by the next launch.
        model_.shortcutTaken.set(refusal(*failure, shortcut, layout_));
        Log::app.notice("shortcut not registered: " + failure->message);
        reporter_.warn("shortcut not registered", std::nullopt, failureDetails(*failure, shortcut));
    }
}

Shortcut ShortcutController::storedOrStandard(const SettingsStore& settings) {
    const auto stored = settings.value(storedKey);
    if (!stored)
        return Shortcut::standard;
    std::optional<Shortcut> shortcut;
    if (stored->is_string())
        shortcut = Shortcut::decode(stored->get<std::string>());
    else
        shortcut = Shortcut::fromJSON(*stored);
    if (!shortcut)
        return Shortcut::standard;
    // A stored shortcut the recorder would never have accepted (a bare letter, a modifier alone) must
    // not be grabbed: it would take that key away from every program the user types in.
    if (auto problem = shortcut->problem()) {
        Log::app.notice("stored shortcut " + shortcut->display() + " not used: " + *problem);
        return Shortcut::standard;
    }
    return *shortcut;
}

std::optional<std::string> ShortcutController::set(const Shortcut& shortcut) {
    if (auto problem = shortcut.problem())
        return problem;
    const Shortcut previous = model_.shortcut.get();
    if (shortcut == previous && !model_.shortcutTaken.get())
        return std::nullopt;

    if (auto failure = hotKey_->registerShortcut(shortcut)) {
        // Put the one in force back; when that fails too there is nothing better to do than keep the
        // model as it is.
        (void)registerModelShortcut();
        Log::app.notice("shortcut refused: " + failure->message);
        reporter_.warn("shortcut refused", std::nullopt, failureDetails(*failure, shortcut));
        return refusal(*failure, shortcut, layout_);
    }

    model_.shortcut.set(shortcut);
    model_.shortcutTaken.set(std::nullopt);
    settings_.setValue(storedKey, shortcut.toJSON());
    reporter_.step("shortcut changed", {{"shortcut", shortcut.reportText()}, {"was", previous.reportText()}});
    return std::nullopt;
}

void ShortcutController::pause(bool paused) {
    if (paused) {
        if (hotKey_->current()) {
            hotKey_->unregister();
            Log::app.info("global shortcut paused while a new one is recorded");
        }
        return;
    }
    if (!hotKey_->current()) {
        (void)registerModelShortcut();
        Log::app.info("global shortcut back after recording");
    }
}

std::optional<HotKey::Failure> ShortcutController::registerModelShortcut() {
    auto failure = hotKey_->registerShortcut(model_.shortcut.get());
    if (!failure)
        model_.shortcutTaken.set(std::nullopt);
    return failure;
}

std::string ShortcutController::refusal(const HotKey::Failure& failure, const Shortcut& shortcut,
                                        const KeyboardLayout& layout) {
    const std::string shown = shortcut.display(layout.lookup());
    if (failure.kind == HotKey::Failure::Kind::taken)
        return "Another app already uses " + shown + ". Pick another shortcut.";
    // No other shortcut would do better there.
    if (failure.status == HotKey::noDisplay)
        return "Global shortcuts need an X11 session (or XWayland), so " + shown + " can't work in this one.";
    return "The desktop doesn't allow " + shown + " as a shortcut. Pick another.";
}

} // namespace pelloro
