// Open at login: keeps the model's `loginItem` in step with the desktop's record, switches it on the
// user's request, and turns it on by itself once, at the first launch from an Applications folder.
//
//   LoginItem login(model, settings, service, bundle, BundlePlace::Folders::forHome(home));
//   model.actions: setOpenAtLogin = [&](bool on) { login.set(on, "settings"); };
//   on becoming active: login.refresh();
//
// `SettingsKeys::openAtLoginDecided` is stored true once the app or the user has switched it; from then on
// only the user switches it. A copy outside Applications never turns it on by itself and shows
// `notInApplications`. An entry this app left for a copy elsewhere is pointed at the running copy when
// that copy lies in Applications, so the user's choice follows the app, not one folder.
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Install/BundlePlace.h"
#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Platform/LoginItemService.h"
#include "Platform/SettingsStore.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace pelloro {

class LoginItem {
public:
    // `bundle` is the running copy's "Pelloro.app" folder (none when it runs from no bundle, which is
    // never in Applications). Everything passed must outlive the login item.
    LoginItem(AppModel& model, SettingsStore& settings, LoginItemService& service, Reporter& reporter,
              std::optional<std::filesystem::path> bundle, BundlePlace::Folders folders);

    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;

    // Turns open at login on or off; `source` names who asked ("first launch", "settings") in reports.
    void set(bool on, std::string_view source);

    // Sets the model's `loginItem` from the desktop's record.
    void refresh();

    // The running copy lies in an Applications folder, by the one rule the app shares.
    static bool inApplications(const std::optional<std::filesystem::path>& bundle,
                               const BundlePlace::Folders& folders);

private:
    bool inApplications() const { return inApplications(bundle_, folders_); }

    AppModel& model_;
    SettingsStore& settings_;
    LoginItemService& service_;
    Reporter& reporter_;
    std::optional<std::filesystem::path> bundle_;
    BundlePlace::Folders folders_;
};

} // namespace pelloro
