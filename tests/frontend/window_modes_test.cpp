// Window modes: the window sized by the stretch mode and the screen size, kept on
// the host screen; full screen on the 800 x 600 canvas; the floppy status bar's
// part of the height; the placement and canvas arithmetic.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QScreen>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "frontend/common/window_layout.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/floppy_status.h"
#include "frontend/qt/main_menu.h"

namespace mivoda {
namespace {

using test::StartedWindow;

// Gives the CRTC a screen size and lets the window follow as after a guest write.
void set_screen(StartedWindow& w, uint32_t width, uint32_t height) {
    Machine& m = w->machine();
    m.crtc.screen_width = width;
    m.crtc.screen_height = height;
    m.display.relayout();
    w.run_frames(1);
}

TEST(WindowModes, StretchModesSizeTheScreen) {
    struct Case {
        uint32_t width, height;
        int stretch;
        int content_w, content_h;
    } cases[] = {
        {256, 240, 0, 256, 240}, {256, 240, 2, 512, 480},   {256, 240, 1, 768, 512}, {512, 512, 0, 512, 512},
        {512, 512, 2, 512, 512}, {384, 256, 2, 768, 512},   {768, 512, 0, 768, 512}, {784, 512, 0, 768, 512},
        {640, 480, 2, 640, 480}, {1024, 1024, 0, 768, 512}, {320, 600, 2, 640, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stretch " << c.stretch);
        StartedWindow w("[Tobrane]\nWinStretch=" + std::to_string(c.stretch) + "\n");
        ASSERT_TRUE(w.window);
        set_screen(w, c.width, c.height);
        EXPECT_EQ(w->display()->size(), QSize(c.content_w, c.content_h));
        // The window is exactly the screen, the menu bar above and the status bar below.
        const int bar = w->floppy_status_bar() ? w->floppy_status_bar()->height() : 0;
        EXPECT_EQ(w->size(), QSize(c.content_w, w->menuBar()->height() + c.content_h + bar));
        EXPECT_EQ(w->display()->geometry().top(), w->menuBar()->geometry().bottom() + 1);
        if (w->floppy_status_bar()) {
            EXPECT_TRUE(w->floppy_status_bar()->isVisible());
            EXPECT_EQ(w->floppy_status_bar()->geometry().top(), w->display()->geometry().bottom() + 1);
        }
    }
}

TEST(WindowModes, ChangingTheStretchModeResizesAtOnce) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    set_screen(w, 256, 240);
    EXPECT_EQ(w->display()->size(), QSize(768, 512));
    const struct {
        MenuCommand command;
        QSize content;
    } steps[] = {{MenuCommand::StretchNone, {256, 240}},
                 {MenuCommand::StretchAuto, {512, 480}},
                 {MenuCommand::StretchFixed, {768, 512}}};
    for (const auto& s : steps) {
        w->menu().run(s.command);
        EXPECT_EQ(w->display()->size(), s.content);
        EXPECT_EQ(w->width(), s.content.width());
    }
}

TEST(WindowModes, StatusBarHeightIsAddedOnlyWhenShown) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        StartedWindow w(std::string("[Tobrane]\nFDDStatWin=") + (shown ? "1" : "0") + "\n");
        ASSERT_TRUE(w.window);
        EXPECT_EQ(w->floppy_status_bar() != nullptr, shown);
        const int bar = shown ? w->floppy_status_bar()->height() : 0;
        if (shown) {
            EXPECT_GT(bar, 8);
        }
        EXPECT_EQ(w->height(), w->menuBar()->height() + 512 + bar);
    }
}

TEST(WindowModes, FullScreenCentresThePictureOnTheCanvas) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    set_screen(w, 512, 512);
    w->menu().run(MenuCommand::StretchNone);
    w->set_fullscreen(true);
    ASSERT_TRUE(w->is_fullscreen());
    DisplayWidget& d = *w->display();
    EXPECT_TRUE(d.canvas_mode());
    EXPECT_TRUE(d.band_shown());
    // The screen is the whole window; on it the canvas keeps its 4:3 shape.
    const QRect canvas = d.canvas_rect();
    EXPECT_EQ(canvas.width() * 3, canvas.height() * 4);
    EXPECT_TRUE(canvas.width() == d.width() || canvas.height() == d.height());
    // At the canvas' own scale the picture sits at (144, 44).
    const Rect in = canvas_picture_rect(512, 512);
    EXPECT_EQ(in.x, 144);
    EXPECT_EQ(in.y, 44);
    const double scale = double(canvas.width()) / 800;
    EXPECT_NEAR(d.content_rect().x(), canvas.x() + 144 * scale, 1.0);
    EXPECT_NEAR(d.content_rect().y(), canvas.y() + 44 * scale, 1.0);
    EXPECT_NEAR(d.content_rect().width(), 512 * scale, 1.0);

    // Back to the window: its old size and a redrawn picture.
    w->machine().compositor.frame_drawn = false;
    w->set_fullscreen(false);
    EXPECT_FALSE(d.canvas_mode());
    EXPECT_EQ(d.size(), QSize(512, 512));
    EXPECT_EQ(w->width(), 512);
}

TEST(WindowModes, FullScreenBandFollowsItsSetting) {
    StartedWindow w("[Tobrane]\nFDDStatFullScr=0\n");
    ASSERT_TRUE(w.window);
    w->set_fullscreen(true);
    EXPECT_FALSE(w->display()->band_shown());
    EXPECT_EQ(w->floppy_status_bar(), nullptr);
}

TEST(WindowModes, ModeSwitchRedrawsEveryLine) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    w.run_frames(2);
    Compositor& c = w->machine().compositor;
    c.line_dirty.fill(0);
    w->set_fullscreen(true);
    EXPECT_TRUE(std::all_of(c.line_dirty.begin(), c.line_dirty.end(), [](uint8_t f) { return f != 0; }));
    c.line_dirty.fill(0);
    w->set_fullscreen(false);
    EXPECT_TRUE(std::all_of(c.line_dirty.begin(), c.line_dirty.end(), [](uint8_t f) { return f != 0; }));
}

TEST(WindowModes, WindowPositionIsSavedAndKeptOnScreen) {
    StartedWindow w("[Tobrane]\nWinPosX=10\nWinPosY=20\n");
    ASSERT_TRUE(w.window);
    EXPECT_EQ(w->pos(), QPoint(10, 20));
    w->move(20, 30);
    EXPECT_EQ(w->machine().settings.WinPosX, 20);
    EXPECT_EQ(w->machine().settings.WinPosY, 30);
    w->close();
    const std::string ini = test::read_text(w.dir / "tobrane.ini");
    EXPECT_NE(ini.find("WinPosX=20"), std::string::npos);
    EXPECT_NE(ini.find("WinPosY=30"), std::string::npos);

    // A position off the screen is pulled back when the window is laid out.
    StartedWindow far("[Tobrane]\nWinPosX=100000\nWinPosY=-500\n");
    ASSERT_TRUE(far.window);
    const QRect area = far->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(far->frameGeometry()) || far->frameGeometry().width() > area.width() ||
                far->frameGeometry().height() > area.height())
        << far->frameGeometry().x() << "," << far->frameGeometry().y();
}

TEST(WindowLayout, KeepOnScreen) {
    struct Case {
        int position, window, origin, screen, expected;
    } cases[] = {
        {100, 200, 0, 1000, 100},     // inside: stays
        {-50, 200, 0, 1000, 0},       // off the left edge
        {900, 200, 0, 1000, 800},     // off the right edge
        {0, 1200, 0, 1000, -100},     // larger than the screen: centred
        {500, 300, 1000, 800, 1000},  // a second screen to the right
        {1600, 300, 1000, 800, 1500}, {1700, 802, 1000, 800, 999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keep_on_screen(c.position, c.window, c.origin, c.screen), c.expected)
            << c.position << " " << c.window << " " << c.origin << " " << c.screen;
}

TEST(WindowLayout, CanvasFitsWithItsShapeKept) {
    struct Case {
        int width, height;
        Rect expected;
    } cases[] = {
        {800, 600, {0, 0, 800, 600}},      {1600, 1200, {0, 0, 1600, 1200}}, {1920, 1080, {240, 0, 1440, 1080}},
        {1024, 1024, {0, 128, 1024, 768}}, {0, 600, {0, 0, 0, 0}},           {801, 600, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const Rect r = fit_canvas(c.width, c.height);
        EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}),
                  (std::array<int, 4>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.width << "x" << c.height;
    }
    const Rect p = canvas_picture_rect(768, 512);
    EXPECT_EQ((std::array<int, 4>{p.x, p.y, p.w, p.h}), (std::array<int, 4>{16, 44, 768, 512}));
}

}  // namespace
}  // namespace mivoda
