// The panel and full screen while this desktop has neither yet: each request is logged at debug
// level ("panel toggle from shortcut: no panel yet"), which is how a developer and the desktop tests
// see a shortcut press or a menu choice arrive. Full screen is never up.
//
// Main thread only.
#pragma once

#include "Pelloro/Panel/FullScreenController.h"
#include "Pelloro/Panel/PanelController.h"

namespace pelloro {

class NullPanelController final : public PanelController {
public:
    void toggle(const std::string& source, Seconds started) override;
    void show(const std::string& source, Seconds started, std::optional<Rect> frame) override;
    void hide(const std::string& reason) override;
    void putBack() override;
    void setFullScreen(std::weak_ptr<FullScreenController>) override {}
    HostWindowRef window() const override { return {}; }
};

class NullFullScreenController final : public FullScreenController {
public:
    void enter(const std::string& source) override;
    void leave(const std::string& source, bool showPanel) override;
    void quitting() override {}
    FullScreenFlow::Mode mode() const override { return FullScreenFlow::Mode::floating; }
};

} // namespace pelloro
