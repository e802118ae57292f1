/*
 * Keeps the model's open-at-login state in step with what the service reports for the running
 * copy. `set` carries out a choice, from the user or from the first launch, and records a failure;
 * `refresh` reads the service's status again and maps it to a model state. `failed` lives only in
 * the model, so `refresh` has to carry it over, while `set` clears it after a success.
 */
#include "Pelloro/Install/LoginItem.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Services/Reporter.h"
#include "Platform/Log.h"

#include <exception>

namespace pelloro {

using Status = LoginItemService::Status;

LoginItem::LoginItem(AppModel& model, SettingsStore& settings, LoginItemService& service, Reporter& reporter,
                     std::optional<std::filesystem::path> bundle, BundlePlace::Folders folders)
    : model_(model), settings_(settings), service_(service), reporter_(reporter), bundle_(std::move(bundle)),
      folders_(std::move(folders)) {
    // Turns open at login on once, by default. A copy started outside Applications leaves the
    // choice undecided, so a later launch from there can still make it.
    if (!SettingsKeys::openAtLoginDecided.read(settings_) && inApplications()) {
        SettingsKeys::openAtLoginDecided.write(settings_, true);
        set(true, "first launch");
    }
    refresh();
}

bool LoginItem::inApplications(const std::optional<std::filesystem::path>& bundle,
                               const BundlePlace::Folders& folders) {
    return bundle && BundlePlace::inApplications(*bundle, folders);
}

void LoginItem::set(bool on, std::string_view source) {
    // Decided whatever the outcome: the user has spoken, or the first launch has tried.
    SettingsKeys::openAtLoginDecided.write(settings_, true);
    try {
        if (on)
            service_.registerItem();
        else
            service_.unregisterItem();
    } catch (const std::exception& error) {
        // Refreshed first, so the model shows what is really registered. When turning off fails
        // and the item is still enabled, this gives `on`, the failure becomes {false, true}, and
        // only then does the state change to `failed`.
        refresh();
        // Waiting for approval is reported as a step of its own, not as a failure.
        if (service_.status() == Status::requiresApproval) {
            model_.loginItem.set(LoginItemState::needsApproval);
            reporter_.step("open at login needs approval", {{"source", source}});
        } else {
            // The refresh read what the failure left registered.
            model_.loginItemFailure.set({on, model_.loginItem.get() == LoginItemState::on});
            model_.loginItem.set(LoginItemState::failed);
            reporter_.error("open at login failed", ReportError::from(error),
                            {{"on", on}, {"source", source}});
        }
        return;
    }
    // A success clears `failed`, which a refresh keeps otherwise.
    model_.loginItem.set(LoginItemState::off);
    // The `off` just set is provisional: after a registration this reads the status and moves the
    // state to `on` or `needsApproval`.
    refresh();
    reporter_.step(on ? "open at login on" : "open at login off", {{"source", source}});
}

void LoginItem::refresh() {
    // Returns before the service is asked, so a copy outside Applications never takes over an
    // entry that starts another copy.
    if (!inApplications()) {
        model_.loginItem.set(LoginItemState::notInApplications);
        return;
    }
    // Read before the state is overwritten below. A failure survives as long as nothing is
    // registered; `enabled` or `requiresApproval` replaces it.
    const bool failed = model_.loginItem.get() == LoginItemState::failed;
    auto offOrFailed = [&] {
        // Keeps the direction of the failed attempt but notes that nothing is on now: {false,
        // true} becomes {false, false}.
        if (failed)
            model_.loginItemFailure.set({model_.loginItemFailure.get().turningOn, false});
        model_.loginItem.set(failed ? LoginItemState::failed : LoginItemState::off);
    };
    switch (service_.status()) {
    case Status::enabled:
        model_.loginItem.set(LoginItemState::on);
        return;
    case Status::requiresApproval:
        model_.loginItem.set(LoginItemState::needsApproval);
        return;
    case Status::notRegistered:
    case Status::notFound:
        offOrFailed();
        return;
    case Status::otherCopy:
        // The entry would start a copy elsewhere (or an older form of this one): open at login is on for
        // the app, so it now starts the copy that runs.
        try {
            service_.registerItem();
        } catch (const std::exception& error) {
            Log::app.info(std::string("open at login entry not updated: ") + error.what());
            offOrFailed();
            return;
        }
        Log::app.info("open at login entry now starts " + bundle_->string());
        // The status is read again, since a call that didn't throw need not have left the item
        // enabled.
        model_.loginItem.set(service_.status() == Status::enabled ? LoginItemState::on : LoginItemState::off);
        return;
    }
    // Reached only by a status that the switch doesn't name.
    model_.loginItem.set(LoginItemState::off);
}

} // namespace pelloro
