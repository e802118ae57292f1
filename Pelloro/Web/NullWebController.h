// The web side while this desktop has no web view yet: every call is logged at debug level ("load
// https://…: no web view yet"), so a developer and the desktop tests see where it ended up, and the
// page is never told anything (`notHere`).
//
// Main thread only.
#pragma once

#include "Pelloro/Web/GoogleSignIn.h"
#include "Pelloro/Web/PageBridge.h"
#include "Pelloro/Web/WebController.h"

namespace pelloro {

class NullWebController final : public WebController {
public:
    void load(const std::string& address) override;
    void reload() override;
    void tell(std::vector<PageNews> news, std::function<void(PageNews::Opened)> answer) override;
    void open(const std::string& address) override;
    void openPath(const std::string& path) override;
    std::optional<std::string> pageURL() const override { return lastAsked_; }
    std::optional<std::string> currentAddress() const override { return std::nullopt; }
    PageUpdater* updater() override { return nullptr; }
    void applyTopInset() override {}
    void setTopInset(double) override {}
    void panelHidden() override {}
    NativeView& view() override { return view_; }
    double zoom() const override { return zoom_; }
    void setZoom(double zoom) override;
    void editingCommand(const std::string& command) override;

private:
    NativeView view_;
    std::optional<std::string> lastAsked_;
    double zoom_ = 1.0;
};

class NullGoogleSignIn final : public GoogleSignIn {
public:
    void setAnchor(HostWindowRef) override {}
    void start(std::optional<std::string> from) override;
};

class NullPageBridge final : public PageBridge {};

} // namespace pelloro
