// The one content of the inbox panel, which the full-screen window borrows while full screen is up:
// the web view with the page overlay over it and the strip across the top (Platform/PanelContent.h),
// kept in step with the model.
//
// The overlay is shown exactly while the page is not ready, and drawn anew whenever the page state,
// the reload, the next retry or the load error changes; its count-down is drawn anew once a second,
// only while it is on screen. The strip follows the model and the stored pin. In full screen the strip
// shrinks to its 2-point loading line.
//
//   PanelContentView content(model, makeContent(web.view()), services, band);
//   window.hold(content.native());
//   content.setFullScreen(true);
//
// Made once by the panel controller; it lives as long as the app. Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Panel/PageOverlay.h"
#include "Pelloro/Panel/PanelStrip.h"
#include "Platform/PanelContent.h"
#include "Platform/Subscription.h"
#include "Platform/WeakPtr.h"

#include <memory>
#include <vector>

namespace pelloro {

class PanelContentView {
public:
    // The strip's height in full screen: only its loading line.
    static constexpr double fullScreenStripHeight = 2;

    PanelContentView(AppModel& model, std::unique_ptr<PanelContent> content, PanelStrip::Services services,
                     double band);
    PanelContentView(const PanelContentView&) = delete;
    PanelContentView& operator=(const PanelContentView&) = delete;

    PanelContent& native() { return *content_; }
    double band() const { return band_; }
    bool fullScreen() const { return fullScreen_; }
    // The content goes into the full-screen window (true) or back into the panel (false).
    void setFullScreen(bool fullScreen);

    const PanelStrip& strip() const { return strip_; }

private:
    void follow();
    void redrawOverlay();
    void followCountdown();

    AppModel& model_;
    MainQueue& queue_;
    std::unique_ptr<PanelContent> content_;
    double band_;
    bool fullScreen_ = false;
    PageOverlay overlay_;
    PanelStrip strip_;
    Subscription pageFollowing_;
    std::vector<Subscription> redrawing_;
    TimerHandle countdown_;

    WeakPtrFactory<PanelContentView> weak_{this}; // last
};

} // namespace pelloro
