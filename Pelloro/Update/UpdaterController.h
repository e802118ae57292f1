// The self-update as the app delegate drives it: the one `Updater` behind the delegate's
// `SelfUpdater` view of it (start, checks, the staged update, its install, quitting).
//
//   makers.updater = [&](AppModel& model, SelfUpdater::PageBusy busy) {
//       return std::make_shared<UpdaterController>(Updater::create(settings, {..., .pageBusy = busy}));
//   };
//
// Main thread only.
#pragma once

#include "Pelloro/Update/SelfUpdater.h"
#include "Pelloro/Update/Updater.h"

#include <memory>

namespace pelloro {

class UpdaterController final : public SelfUpdater {
public:
    explicit UpdaterController(std::shared_ptr<Updater> updater) : updater_(std::move(updater)) {}

    void start() override { updater_->start(); }
    void check(AppUpdate::Reason reason) override { updater_->check(reason); }
    bool hasStaged() const override { return updater_->staged().has_value(); }
    void install(const std::string& how, bool reopen) override { updater_->install(how, reopen); }
    void quitting() override { updater_->quitting(); }
    std::optional<std::string> manualDownload() const override { return updater_->manualDownload(); }

    Updater& updater() const { return *updater_; }

private:
    std::shared_ptr<Updater> updater_;
};

} // namespace pelloro
