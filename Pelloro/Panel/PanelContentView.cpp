#include "Pelloro/Panel/PanelContentView.h"

namespace pelloro {

PanelContentView::PanelContentView(AppModel& model, std::unique_ptr<PanelContent> content,
                                   PanelStrip::Services services, double band)
    : model_(model), queue_(services.queue), content_(std::move(content)), band_(band),
      overlay_(model, services.reporter, services.queue), strip_(model, std::move(services)) {
    content_->overlay().setBody([this] { return overlay_.body(); });
    content_->strip().setBody([this] { return strip_.body(); });
    content_->setStripHeight(band_);
    // The closures are held by members: the content and the strip go with this view.
    strip_.showMenu = [this](std::vector<MenuRow> rows) { content_->popUpMenu(std::move(rows)); };
    strip_.onChange = [this] { content_->strip().update(); };
    content_->onStripPress = [this](int clicks) {
        switch (PanelStripView::dragPress(clicks, fullScreen_)) {
        case PanelStripView::DragPress::move:
            return true;
        case PanelStripView::DragPress::putBack: {
            auto putBack = model_.actions.get().putPanelBack;
            putBack();
            return false;
        }
        case PanelStripView::DragPress::nothing:
            return false;
        }
        return false;
    };
    content_->onShownChanged = [this] { followCountdown(); };

    auto redraw = [this] { redrawOverlay(); };
    redrawing_.push_back(model_.reloading.observe(redraw));
    redrawing_.push_back(model_.nextRetry.observe(redraw));
    redrawing_.push_back(model_.loadError.observe(redraw));
    follow();
}

// One-shot: the first change of the page state ends the observation; the next turn reads the state,
// shows or hides the overlay and observes again.
void PanelContentView::follow() {
    content_->setOverlayShown(model_.page.get() != AppModel::Page::ready());
    redrawOverlay();
    pageFollowing_ = model_.page.observe([this] {
        pageFollowing_.reset();
        queue_.post(bindWeak(weak_.get(), &PanelContentView::follow));
    });
}

void PanelContentView::redrawOverlay() {
    content_->overlay().update();
    followCountdown();
}

// The count-down ticks once a second, and only while it can be seen.
void PanelContentView::followCountdown() {
    if (!content_->shown() || !overlay_.screen().counting()) {
        countdown_.cancel();
        return;
    }
    if (!countdown_.armed())
        countdown_ = queue_.every(Seconds(1), [this] { content_->overlay().update(); });
}

void PanelContentView::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    content_->setStripHeight(fullScreen ? fullScreenStripHeight : band_);
    content_->strip().update();
}

} // namespace pelloro
