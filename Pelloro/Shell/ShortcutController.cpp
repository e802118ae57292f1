#include "Pelloro/Shell/ShortcutController.h"

#include "Pelloro/Model/SettingsKeys.h"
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
    // The hot key is ours and goes with us.
    hotKey_->onBound = [this](const HotKey::Binding& binding) { bound(binding); };

    model_.shortcut.set(storedOrStandard(settings_));
    if (auto failure = registerModelShortcut())
        launchFailed(*failure);
}

void ShortcutController::launchFailed(const HotKey::Failure& failure) {
    // The stored value stays: the other program may let go of the keys by the next launch.
    const Shortcut shortcut = model_.shortcut.get();
    model_.shortcutTaken.set(refusal(failure, shortcut, layout_));
    Log::app.notice("shortcut not registered: " + failure.message);
    reporter_.warn("shortcut not registered", std::nullopt, failureDetails(failure, shortcut));
}

void ShortcutController::bound(const HotKey::Binding& binding) {
    const auto change = std::exchange(change_, std::nullopt);
    if (!binding.failure) {
        model_.shortcutTrigger.set(binding.trigger);
        model_.shortcutTaken.set(std::nullopt);
        Log::app.info("the desktop bound the shortcut to " +
                      binding.trigger.value_or("keys it did not name"));
        if (change)
            accepted(change->asked, change->previous);
        return;
    }
    model_.shortcutTrigger.set(std::nullopt);
    if (!change) {
        launchFailed(*binding.failure);
        return;
    }
    // Nothing is bound now; the shortcut shown goes back to the stored one, which the next resume asks
    // for again.
    model_.shortcut.set(change->previous);
    model_.shortcutTaken.set(refusal(*binding.failure, change->asked, layout_));
    Log::app.notice("shortcut refused: " + binding.failure->message);
    reporter_.warn("shortcut refused", std::nullopt, failureDetails(*binding.failure, change->asked));
}

Shortcut ShortcutController::storedOrStandard(const SettingsStore& settings) {
    const auto stored = SettingsKeys::shortcut.read(settings);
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
    if (hotKey_->answersLater()) {
        change_ = Change{shortcut, previous};
        return std::nullopt;
    }
    model_.shortcutTaken.set(std::nullopt);
    accepted(shortcut, previous);
    return std::nullopt;
}

void ShortcutController::accepted(const Shortcut& shortcut, const Shortcut& previous) {
    SettingsKeys::shortcut.write(settings_, shortcut.toJSON());
    reporter_.step("shortcut changed", {{"shortcut", shortcut.reportText()}, {"was", previous.reportText()}});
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
    if (failure.status == HotKey::noGlobalShortcuts)
        return "Your desktop doesn't give apps a global shortcut in this session, so " + shown +
               " can't work here.";
    if (failure.status == HotKey::declined)
        return shown + " was not turned on: the desktop's request was declined. Pick the shortcut again to "
                       "be asked once more.";
    if (failure.status == HotKey::notBound)
        return "Your desktop didn't bind " + shown +
               ". Pick another shortcut, or set one in your desktop's "
               "settings.";
    if (failure.status == HotKey::desktopFailed)
        return "Your desktop's shortcut service didn't answer, so " + shown + " doesn't work now.";
    return "The desktop doesn't allow " + shown + " as a shortcut. Pick another.";
}

} // namespace pelloro
