// The floppy status display: lamps and names from the drive state, in the status
// bar and in the full-screen band, and the blinking of an empty drive.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QPainter>

#include "machine/machine.h"
#include "desktop_fixture.h"
#include "devices/floppy_image.h"
#include "frontend/common/window_layout.h"
#include "frontend/qt/display_widget.h"
#include "frontend/qt/floppy_status.h"
#include "frontend/qt/settings_dialog.h"

namespace mivoda {
namespace {

using test::StartedWindow;

constexpr uint32_t kSelectPort = 0xE94007;  // drive select: bit 7 on, bits 0-1 the drive
constexpr uint32_t kOptionPort = 0xE94005;

std::string put_disk(StartedWindow& w, int drive, const std::string& name) {
    const std::string p = (w.dir / name).string();
    EXPECT_TRUE(create_blank_image(p.c_str()));
    EXPECT_TRUE(w->insert_image(drive, p));
    return p;
}

TEST(FloppyStatus, LampsAndNamesFollowTheDrives) {
    struct Case {
        const char* name;
        bool disk0, disk1;
        int select;  // value written to the select port, -1: none
        bool inhibit0;
        FloppyIndicator want0, want1;
    } cases[] = {
        {"empty drives", false, false, -1, false, {kLampOff, kLampOff, ""}, {kLampOff, kLampOff, ""}},
        {"disk in 0", true, false, -1, false, {kLampGreen, kLampGreen, "zero.xdf"}, {kLampOff, kLampOff, ""}},
        // clang-format off
        {"access to 1", true, true, 0x81, false, {kLampGreen, kLampGreen, "zero.xdf"}, {kLampRed, kLampGreen, "one.xdf"}},
        {"access to 0", true, true, 0x80, false, {kLampRed, kLampGreen, "zero.xdf"}, {kLampGreen, kLampGreen, "one.xdf"}},
        // clang-format on
        {"access to empty 1", true, false, 0x81, false, {kLampGreen, kLampGreen, "zero.xdf"}, {kLampOff, kLampOff, ""}},
        {"eject inhibited",
         true,
         true,
         -1,
         true,
         {kLampGreen, kLampOff, "zero.xdf"},
         {kLampGreen, kLampGreen, "one.xdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        if (c.disk0) put_disk(w, 0, "zero.xdf");
        if (c.disk1) put_disk(w, 1, "one.xdf");
        w.run_frames(FloppyDrives::kInsertionFrames);
        FloppyDrives& drives = w->machine().floppy_drives;
        if (c.select >= 0) drives.write(kSelectPort, uint8_t(c.select));
        if (c.inhibit0) {
            drives.write(kOptionPort, 0x41);
            drives.write(kOptionPort, 0x00);
        }
        w.run_frames(1);
        ASSERT_NE(w->floppy_status_bar(), nullptr);
        const FloppyIndicators& shown = w->floppy_status_bar()->indicators();
        EXPECT_EQ(shown[0].access, c.want0.access);
        EXPECT_EQ(shown[0].eject, c.want0.eject);
        EXPECT_EQ(shown[0].name.toStdString(), c.want0.name.toStdString());
        EXPECT_EQ(shown[1].access, c.want1.access);
        EXPECT_EQ(shown[1].eject, c.want1.eject);
        EXPECT_EQ(shown[1].name.toStdString(), c.want1.name.toStdString());
    }
}

TEST(FloppyStatus, AnEmptyDriveAskedToBlinkAlternates) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    FloppyDrives& drives = w->machine().floppy_drives;
    drives.write(kOptionPort, 0x81);  // blink request for drive 0, latched when its bit falls
    drives.write(kOptionPort, 0x00);
    std::vector<int> seen;
    for (int tick = 0; tick < 4; ++tick) {
        w->machine().scheduler.speed_tick(w->ticks_ms() + uint32_t(tick + 1) * 500);
        w.run_frames(1);
        seen.push_back(w->floppy_status_bar()->indicators()[0].access);
    }
    EXPECT_TRUE((seen == std::vector<int>{1, 0, 1, 0}) || (seen == std::vector<int>{0, 1, 0, 1}));
}

TEST(FloppyStatus, StatusBarPaintsTheLampColours) {
    FloppyStatusBar bar;
    bar.resize(400, 20);
    FloppyIndicators drives{};
    drives[0] = {kLampRed, kLampGreen, "disk.xdf"};
    drives[1] = {kLampGreen, kLampOff, "other.xdf"};
    bar.set_indicators(drives);
    const QImage shot = bar.grab().toImage();
    const int mid = shot.height() / 2;
    // The access lamp is a circle 2 pixels into its part; the eject lamp a bar.
    EXPECT_EQ(shot.pixelColor(2 + 4, mid), lamp_colour(kLampRed));
    EXPECT_EQ(shot.pixelColor(14 + 2 + 4, mid), lamp_colour(kLampGreen));
    EXPECT_EQ(shot.pixelColor(200 + 2 + 4, mid), lamp_colour(kLampGreen));
    EXPECT_EQ(shot.pixelColor(216 + 2 + 4, mid), lamp_colour(kLampOff));
}

TEST(FloppyStatus, BandPaintsLampsAndNamesOnBlack) {
    QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    FloppyIndicators drives{};
    drives[0] = {kLampGreen, kLampGreen, "game.xdf"};
    drives[1] = {kLampRed, kLampOff, ""};
    {
        QPainter p(&canvas);
        paint_floppy_band(p, drives);
    }
    EXPECT_EQ(canvas.pixelColor(400, 555), QColor(Qt::white));  // above the band: untouched
    EXPECT_EQ(canvas.pixelColor(400, 590), lamp_colour(kLampOff));
    EXPECT_EQ(canvas.pixelColor(7, 563), lamp_colour(kLampGreen));   // drive 0 access
    EXPECT_EQ(canvas.pixelColor(17, 563), lamp_colour(kLampGreen));  // drive 0 eject
    EXPECT_EQ(canvas.pixelColor(7, 579), lamp_colour(kLampRed));     // drive 1 access
    EXPECT_EQ(canvas.pixelColor(17, 579), lamp_colour(kLampOff));
    // The name is grey text from x = 28 on drive 0's row.
    bool grey = false;
    for (int x = 28; x < 120 && !grey; ++x)
        for (int y = 558; y < 572 && !grey; ++y) grey = canvas.pixelColor(x, y).red() > 60;
    EXPECT_TRUE(grey);
}

// The sheet applies its switches at once: unticking the status bar takes it away
// (and its height off the window) while the sheet is still open, ticking it again
// brings it back, and cancelling leaves it as it was before the sheet.
TEST(FloppyStatus, TheSheetsSwitchShowsAndHidesTheBarAtOnce) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    ASSERT_NE(w->floppy_status_bar(), nullptr);
    const int with_bar = w->height();
    const int bar = w->floppy_status_bar()->height();
    struct Seen {
        bool bar = true;
        int height = 0;
    } unticked, ticked;
    auto seen = test::when_modal<SettingsDialog>([&](SettingsDialog* d) {
        QCheckBox* box = d->misc_page()->status_window();
        box->setChecked(false);
        unticked = {w->floppy_status_bar() != nullptr, w->height()};
        box->setChecked(true);
        ticked = {w->floppy_status_bar() != nullptr, w->height()};
        box->setChecked(false);
        d->reject();
    });
    w->open_settings();
    ASSERT_TRUE(*seen);
    EXPECT_FALSE(unticked.bar);
    EXPECT_EQ(unticked.height, with_bar - bar);
    EXPECT_TRUE(ticked.bar);
    EXPECT_EQ(ticked.height, with_bar);
    // Cancelled: the setting and the bar are back as they were.
    EXPECT_NE(w->floppy_status_bar(), nullptr);
    EXPECT_EQ(w->height(), with_bar);
    EXPECT_TRUE(w->machine().settings.FDDStatWin);
}

}  // namespace
}  // namespace mivoda
