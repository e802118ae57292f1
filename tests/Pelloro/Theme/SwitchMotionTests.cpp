// The switch drawn by the GTK renderer under X: a flip slides it over frames from where it stood, a
// rebuild of the tree half-way carries the slide on, and reduce-motion flips it at once.
#include "Fakes/FakeAppearance.h"
#include "Pelloro/Theme/ToggleStyle.h"
#include "Platform/Linux/GtkViewHost.h"
#include "Support/GtkTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace pelloro {
namespace {

using namespace view;
// The theme's styles, not the view layer's hooks of the same names.
using pelloro::ToggleStyle;
using testing::pumpUntil;

// Writes down where the switch stands each time it is drawn.
void recordDrawings(GtkWidget* widget, std::vector<double>& drawn) {
    g_signal_connect(widget, "draw", G_CALLBACK(+[](GtkWidget* self, cairo_t*, gpointer data) -> gboolean {
                         static_cast<std::vector<double>*>(data)->push_back(
                             transitionPosition(self).value_or(-1));
                         return FALSE;
                     }),
                     &drawn);
}

class SwitchMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        host = std::make_unique<GtkViewHost>(appearance);
        host->setBody([this] {
            return toggle(
                "Open at login", on,
                [this](bool value) {
                    on = value;
                    host->update();
                },
                ToggleStyle{});
        });
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), host->widget());
        gtk_widget_show_all(window);
        gtk_window_present(GTK_WINDOW(window));
        testing::pump();
    }
    void TearDown() override {
        if (window)
            gtk_widget_destroy(window);
        host.reset();
        testing::pump(2);
    }

    // The switch's drawing (its look at rest).
    GtkWidget* face() {
        return testing::findWidget(host->widget(),
                                   [](GtkWidget* w) { return transitionPosition(w).has_value(); });
    }
    double position() { return transitionPosition(face()).value_or(-1); }
    void flip() {
        GtkWidget* control = testing::findButton(host->widget(), "Open at login");
        ASSERT_TRUE(control);
        gtk_button_clicked(GTK_BUTTON(control));
    }

    FakeAppearance appearance;
    std::unique_ptr<GtkViewHost> host;
    GtkWidget* window = nullptr;
    bool on = false;
};

TEST_F(SwitchMotionTest, AFlipSlidesOverFramesAndARebuildCarriesItOn) {
    ASSERT_TRUE(face());
    EXPECT_EQ(position(), 0) << "a switch new on screen rests at its state";
    flip();
    ASSERT_TRUE(on);

    std::vector<double> frames;
    recordDrawings(face(), frames);
    ASSERT_TRUE(pumpUntil([&] { return !frames.empty(); })) << "never drawn";
    EXPECT_LT(frames.front(), 1) << "the first frame after the flip is not yet the end";
    EXPECT_GE(frames.front(), 0);

    // The model changes again half-way: the new tree's switch goes on from where this one stands.
    const double before = position();
    host->update();
    EXPECT_EQ(position(), before) << "neither restarted nor jumped to the end";
    recordDrawings(face(), frames);
    EXPECT_TRUE(pumpUntil([&] { return position() == 1 && frames.back() == 1; })) << "it reaches the end";

    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << "it only ever moves towards on";
    EXPECT_GT(frames.size(), 2u) << "drawn on its way, not only at the ends";
}

TEST_F(SwitchMotionTest, FlippedBackHalfWayItReturnsFromWhereItStands) {
    flip();
    std::vector<double> frames;
    recordDrawings(face(), frames);
    ASSERT_TRUE(pumpUntil([&] { return !frames.empty(); }));
    const double turned = position();
    flip();
    ASSERT_FALSE(on);
    EXPECT_EQ(position(), turned);
    EXPECT_TRUE(pumpUntil([&] { return position() == 0; }));
}

TEST_F(SwitchMotionTest, WithReduceMotionItChangesAtOnce) {
    appearance.set(ColorScheme::light, true);
    flip();
    EXPECT_EQ(position(), 1) << "no frame needed";
    flip();
    EXPECT_EQ(position(), 0);
}

} // namespace
} // namespace pelloro
