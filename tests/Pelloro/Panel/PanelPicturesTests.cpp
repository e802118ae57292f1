// Pictures of the panel as the user sees it, drawn by the real GTK windows and written as PNG files to
// build/screenshots/ to be looked at: the stand-in inbox under the strip, the skeleton while loading,
// the offline screen, the failed screen with its count-down and the More menu open. The checks here
// only hold each picture apart from the others and from an empty window.
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWorkspace.h"
#include "Pelloro/Panel/PanelContentView.h"
#include "Pelloro/Theme/PanelStyle.h"
#include "Platform/Linux/GtkAppearance.h"
#include "Platform/Linux/GtkNativeView.h"
#include "Platform/Linux/GtkPanelContent.h"
#include "Platform/Linux/GtkPanelWindow.h"
#include "Support/BuildFolder.h"
#include "Support/GtkTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace pelloro {
namespace {

using testing::pump;
using testing::pumpUntil;

// The inbox page's stand-in: a plain widget with a few lines of mail.
class StandInInbox final : public GtkNativeView {
public:
    StandInInbox()
        : widget_(Ref<GtkWidget>::retain(gtk_label_new("Ada Lovelace — Notes on the engine\n"
                                                       "Charles Babbage — Re: the difference engine\n"
                                                       "Grace Hopper — A moth in relay 70"))) {}
    GtkWidget* widget() const override { return widget_.get(); }

private:
    Ref<GtkWidget> widget_;
};

// Every pixel of a picture, to compare pictures by.
using Pixels = std::vector<unsigned char>;

class PanelPictures : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        inbox = std::make_unique<StandInInbox>();
        // The app's own symbols (the pin...) come from its resources.
        appearance = std::make_unique<GtkAppearance>(std::filesystem::path(PELLORO_SOURCE_DIR) / "Resources");
        std::filesystem::create_directories(folder);
    }

    // Shows the panel with `page` and the web view `web`, runs `before` once it is painted, and writes
    // the picture of its place on the screen to NAME.png.
    Pixels picture(
        const std::string& name, NativeView& web, AppModel::Page page,
        const std::function<void(PanelContentView&)>& before = [](PanelContentView&) {}) {
        model.page.set(page);
        auto native = std::make_unique<GtkPanelContent>(*appearance, web);
        GtkPanelContent& content = *native;
        PanelContentView view(model, std::move(native),
                              {.queue = queue,
                               .settings = settings,
                               .reporter = reporter,
                               .workspace = workspace,
                               .serviceBase = "https://app.pelloro.example"},
                              32);
        queue.runPending();
        const Rect frame{0, 0, 640, 480};
        GtkPanelWindow window(frame, PanelStyle::pageBackground);
        window.hold(view.native());
        bool painted = false;
        window.present({});
        window.whenPainted([&] { painted = true; });
        EXPECT_TRUE(pumpUntil([&] { return painted; })) << name;
        before(view);
        queue.runPending();
        pump(40);
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window()));
        int x = 0, y = 0;
        gdk_window_get_origin(surface, &x, &y);
        // From the screen, so that a menu over the panel is in the picture too.
        const auto shot =
            Ref<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 640, 480));
        Pixels pixels;
        if (!shot) {
            ADD_FAILURE() << name << ": no picture";
            return pixels;
        }
        gdk_pixbuf_save(shot.get(), (folder / (name + ".png")).c_str(), "png", nullptr, nullptr);
        const guchar* data = gdk_pixbuf_read_pixels(shot.get());
        pixels.assign(data, data + gdk_pixbuf_get_byte_length(shot.get()));
        if (GtkWidget* menu = content.menu())
            gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        pump();
        return pixels;
    }

    static bool uniform(const Pixels& pixels) {
        for (std::size_t i = 3; i < pixels.size(); ++i)
            if (pixels[i] != pixels[i % 3])
                return false;
        return true;
    }

    const std::filesystem::path folder = pelloro::buildFolder() / "screenshots";
    std::unique_ptr<GtkAppearance> appearance;
    FakeMainQueue queue;
    FakeSettingsStore settings;
    Reporter reporter;
    FakeWorkspace workspace;
    AppModel model;
    NativeView noWebView;
    std::unique_ptr<StandInInbox> inbox;
};

TEST_F(PanelPictures, TheScreensAsTheUserSeesThem) {
    std::map<std::string, Pixels> pictures;
    pictures["panel-inbox"] = picture("panel-inbox", *inbox, AppModel::Page::ready());
    pictures["panel-skeleton"] = picture("panel-skeleton", noWebView, AppModel::Page::loading());
    pictures["panel-offline"] = picture("panel-offline", noWebView, AppModel::Page::offline());
    model.nextRetry.set(queue.wallNow() + std::chrono::seconds(12));
    pictures["panel-failed"] =
        picture("panel-failed", noWebView, AppModel::Page::failed("The inbox did not load."));
    model.nextRetry.set(std::nullopt);
    pictures["panel-more-menu"] =
        picture("panel-more-menu", *inbox, AppModel::Page::ready(),
                [](PanelContentView& view) { view.native().popUpMenu(PanelStripView{}.moreMenu()); });

    for (const auto& [name, pixels] : pictures) {
        ASSERT_FALSE(pixels.empty()) << name;
        EXPECT_FALSE(uniform(pixels)) << name << " is an empty window";
        for (const auto& [other, otherPixels] : pictures) {
            if (other < name) {
                EXPECT_NE(pixels, otherPixels) << name << " looks like " << other;
            }
        }
    }
}

} // namespace
} // namespace pelloro
