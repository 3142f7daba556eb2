// Window modes: the window sized by the stretch mode, the scale, the aspect and the
// screen size, kept on the host screen, resizable; full screen with the band on the
// 800 x 600 canvas and back to the same geometry; the floppy status bar's part of
// the height; the placement and canvas arithmetic.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QScreen>
#include <array>
#include <vector>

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

// Programs the CRTC with the IPL's own timing for a screen mode, as the guest does.
void program_mode(StartedWindow& w, uint32_t width, uint32_t height) {
    struct Mode {
        uint32_t width, height;
        uint8_t r20;
        std::array<uint16_t, 9> r;  // R00-R08
    };
    static constexpr Mode kModes[] = {
        {768, 512, 0x16, {0x89, 0x0E, 0x1C, 0x7C, 0x237, 0x05, 0x28, 0x228, 0x1B}},
        {512, 512, 0x15, {0x5B, 0x09, 0x11, 0x51, 0x237, 0x05, 0x28, 0x228, 0x1B}},
        {256, 256, 0x10, {0x2D, 0x04, 0x06, 0x26, 0x237, 0x05, 0x28, 0x228, 0x1B}},
        {256, 240, 0x00, {0x25, 0x01, 0x00, 0x20, 0x103, 0x02, 0x10, 0x100, 0x24}},
    };
    for (const Mode& mode : kModes) {
        if (mode.width != width || mode.height != height) continue;
        {
            MainWindow::MachineHold hold(*w);
            Crtc& crtc = w->machine().crtc;
            auto reg = [&crtc](int r, uint16_t v) {
                crtc.write(0xE80000 + 2 * uint32_t(r), uint8_t(v >> 8));
                crtc.write(0xE80000 + 2 * uint32_t(r) + 1, uint8_t(v));
            };
            reg(20, mode.r20);
            for (int r = 0; r < 9; ++r) reg(r, mode.r[size_t(r)]);
            w->machine().display.relayout();
        }
        w.run_frames(1);
        ASSERT_EQ(w->machine().crtc.screen_width, width);
        ASSERT_EQ(w->machine().crtc.screen_height, height);
        return;
    }
    FAIL() << "no timing for " << width << "x" << height;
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

TEST(WindowModes, FullScreenPutsThePictureAboveTheBand) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    set_screen(w, 512, 512);
    w->menu().run(MenuCommand::StretchNone);
    w->set_fullscreen(true);
    ASSERT_TRUE(w->is_fullscreen());
    DisplayWidget& d = *w->display();
    EXPECT_TRUE(d.canvas_mode());
    EXPECT_TRUE(d.band_shown());
    // The band's canvas keeps its 4:3 shape on the screen, which is the whole window.
    const QRect canvas = d.canvas_rect();
    EXPECT_EQ(canvas.width() * 3, canvas.height() * 4);
    EXPECT_TRUE(canvas.width() == d.width() || canvas.height() == d.height());
    // The picture, at its scale where that fits, centred above the band's top.
    const int band_top = canvas.y() + canvas.height() * kBandTop / kCanvasHeight;
    const Rect want = place_picture(d.width(), band_top, PictureSize{512, 512}, 1);
    EXPECT_EQ(d.content_rect(), QRect(want.x, want.y, want.w, want.h));
    EXPECT_LE(d.content_rect().bottom(), band_top);

    // Back to the window: its old size and a redrawn picture.
    w->machine().compositor.frame_drawn = false;
    w->set_fullscreen(false);
    EXPECT_FALSE(d.canvas_mode());
    EXPECT_EQ(d.size(), QSize(512, 512));
    EXPECT_EQ(w->width(), 512);
}

// The three stretch modes show a small screen mode differently, in a window and
// in full screen.
TEST(WindowModes, StretchModesGiveDifferentPictures) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    set_screen(w, 256, 256);
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full screen" : "window");
        w->set_fullscreen(full);
        std::vector<QRect> targets;
        for (MenuCommand c : {MenuCommand::StretchNone, MenuCommand::StretchAuto, MenuCommand::StretchFixed}) {
            w->menu().run(c);
            targets.push_back(w->display()->content_rect());
        }
        EXPECT_EQ(targets[0].size(), QSize(256, 256));
        EXPECT_EQ(targets[1].size(), QSize(512, 512));
        EXPECT_EQ(targets[2].size(), QSize(768, 512));
    }
}

// Each scale gives the window its multiple of the picture, with square pixels or
// shaped as the machine's monitor shows the mode; fitted, the picture follows the
// window with its shape kept.
TEST(WindowModes, ScaleAndAspectSizeThePicture) {
    struct Case {
        uint32_t width, height;
        const char* ini;
        QSize display;
    } cases[] = {
        {768, 512, "WinScale=1\nWinAspect=0", {768, 512}},
        {768, 512, "WinScale=2\nWinAspect=0", {1536, 1024}},
        {256, 240, "WinScale=3\nWinAspect=0\nWinStretch=0", {768, 720}},
        {256, 240, "WinScale=4\nWinAspect=0\nWinStretch=2", {2048, 1920}},
        {768, 512, "WinScale=1\nWinAspect=1", {768, 576}},
        {512, 512, "WinScale=1\nWinAspect=1\nWinStretch=0", {683, 512}},
        {512, 512, "WinScale=2\nWinAspect=1\nWinStretch=0", {1366, 1024}},
        {768, 512, "WinScale=7\nWinAspect=0", {768, 512}},  // an unknown scale is 1x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.ini);
        StartedWindow w(std::string("[Tobrane]\n") + c.ini + "\n");
        ASSERT_TRUE(w.window);
        // The real mode's timing, so the monitor's shape is the machine's.
        program_mode(w, c.width, c.height);
        EXPECT_EQ(w->display()->size(), c.display);
        EXPECT_EQ(w->display()->content_rect(), QRect(QPoint(0, 0), c.display));
    }
}

TEST(WindowModes, ScaleCommandsResizeAndFitFollowsTheWindow) {
    StartedWindow w("[Tobrane]\nWinStretch=0\n");
    ASSERT_TRUE(w.window);
    DisplayWidget& d = *w->display();
    // The window can be resized: no longer one fixed size.
    EXPECT_LT(w->minimumWidth(), w->maximumWidth());
    EXPECT_LT(w->minimumHeight(), w->maximumHeight());
    w->menu().run(MenuCommand::Scale2);
    EXPECT_TRUE(w->menu().action(MenuCommand::Scale2)->isChecked());
    EXPECT_EQ(d.size(), QSize(1536, 1024));
    EXPECT_EQ(w->machine().settings.WinScale, 2);
    // Made larger by the user, the 2x picture stays 2x, centred; made smaller it
    // shrinks with its shape kept.
    w->resize(1700, w->height() + 100);
    EXPECT_EQ(d.content_rect().size(), QSize(1536, 1024));
    EXPECT_LE((d.content_rect().center() - d.rect().center()).manhattanLength(), 2);
    w->resize(800, w->height() - 700);
    EXPECT_EQ(d.content_rect().width() * 2, d.content_rect().height() * 3);
    EXPECT_LE(d.content_rect().width(), d.width());
    EXPECT_LE(d.content_rect().height(), d.height());

    // Fitted: the window keeps the size the user gave it, the picture fills it.
    w->menu().run(MenuCommand::ScaleFit);
    EXPECT_EQ(w->machine().settings.WinScale, kScaleFit);
    w->resize(1000, w->menuBar()->height() + 900 + w->floppy_status_bar()->height());
    ASSERT_EQ(d.size(), QSize(1000, 900));
    EXPECT_EQ(d.content_rect(), QRect(0, 116, 1000, 667));
    // A new screen mode changes the picture, not the window.
    set_screen(w, 512, 512);
    EXPECT_EQ(d.size(), QSize(1000, 900));
    EXPECT_EQ(d.content_rect(), QRect(50, 0, 900, 900));
    // Back to 1x: the window takes the picture's size again.
    w->menu().run(MenuCommand::Scale1);
    EXPECT_EQ(d.size(), QSize(512, 512));
    // The square/monitor choice shows in the menu and reshapes the picture.
    w->menu().run(MenuCommand::AspectMonitor);
    EXPECT_TRUE(w->menu().action(MenuCommand::AspectMonitor)->isChecked());
    EXPECT_FALSE(w->menu().action(MenuCommand::AspectSquare)->isChecked());
    EXPECT_EQ(w->machine().settings.WinAspect, 1);
}

TEST(WindowModes, MaximisedWindowShowsThePictureInTheMiddle) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    w->showMaximized();
    test::spin(50);
    DisplayWidget& d = *w->display();
    ASSERT_GT(d.width(), 768) << "the window manager did not maximise";
    EXPECT_EQ(d.content_rect().size(), QSize(768, 512));
    EXPECT_LE((d.content_rect().center() - d.rect().center()).manhattanLength(), 2);
    // A new picture size does not undo the maximised window.
    const QSize maximised = w->size();
    set_screen(w, 512, 512);
    EXPECT_EQ(w->size(), maximised);
}

// The window comes back from full screen exactly where and as large as it was,
// however often the user goes there and back.
TEST(WindowModes, FullScreenRoundTripsKeepTheGeometry) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    // Somewhere on the screen, in a size the user chose.
    const QRect area = w->screen()->availableGeometry();
    w->resize(w->width() - 100, w->height() - 60);
    w->move(area.x() + 13, area.y() + 27);
    const QRect before = w->geometry();
    ASSERT_TRUE(area.contains(w->frameGeometry()));
    test::spin(20);
    const int saved_x = w->machine().settings.WinPosX, saved_y = w->machine().settings.WinPosY;
    for (int trip = 0; trip < 5; ++trip) {
        SCOPED_TRACE(trip);
        w->set_fullscreen(true);
        test::spin(20);
        w->set_fullscreen(false);
        test::spin(20);
        EXPECT_EQ(w->geometry(), before);
    }
    // The place kept for the next start has not crept either.
    EXPECT_EQ(w->machine().settings.WinPosX, saved_x);
    EXPECT_EQ(w->machine().settings.WinPosY, saved_y);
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
}

}  // namespace
}  // namespace mivoda
