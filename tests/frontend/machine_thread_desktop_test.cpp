// The desktop with the machine on its own thread: dialogs and a busy window no
// longer stop the machine, the menus and the settings sheet still do (as the user
// knows them), and a question the guest makes in the middle of a frame is asked in
// the window while the machine waits for the answer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>

#include "desktop_fixture.h"
#include "devices/sram.h"
#include "frontend/qt/about_dialog.h"
#include "frontend/qt/settings_dialog.h"
#include "machine/machine.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

constexpr uint32_t kBusyFrames = 0x1004;  // the busy program's count of its frames
constexpr uint32_t kMarker = 0x1000;
constexpr uint32_t kMarkerValue = 0x4D41524B;  // "MARK"
constexpr uint32_t kSramBootDevice = 0xED0018;

// A window over a program directory running the busy test program.
struct BusyWindow : test::RunningWindow {
    BusyWindow() : RunningWindow(test::read_file(test::test_program("ipl_busy"))) {}
    // The guest's long at `address`, read while the machine is held for a moment.
    uint32_t guest_long(uint32_t address) {
        MainWindow::MachineHold hold(*window);
        EXPECT_TRUE(hold);
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | window->control().read_memory(address + i);
        return v;
    }
};

TEST(DesktopMachineThread, AnOpenDialogDoesNotStopTheMachine) {
    BusyWindow w;
    ASSERT_TRUE(w.started);
    test::spin(100);
    uint32_t at_open = 0, later = 0;
    auto seen = test::when_modal<AboutDialog>([&](AboutDialog* d) {
        at_open = w.guest_long(kBusyFrames);
        test::spin(300);
        later = w.guest_long(kBusyFrames);
        d->accept();
    });
    w.window->open_about();
    ASSERT_TRUE(*seen);
    EXPECT_GE(later, at_open + 5) << "the guest ran on while the dialog was open";
}

TEST(DesktopMachineThread, ABusyWindowDoesNotStopTheMachine) {
    BusyWindow w;
    ASSERT_TRUE(w.started);
    test::spin(100);
    const uint32_t before = w.guest_long(kBusyFrames);
    // The window's thread is kept from its events, as by a slow window manager or
    // a long repaint.
    QThread::msleep(300);
    EXPECT_GE(w.guest_long(kBusyFrames), before + 5);
}

TEST(DesktopMachineThread, TheMenusAndTheSettingsSheetStillStopIt) {
    BusyWindow w;
    ASSERT_TRUE(w.started);
    test::spin(100);
    MachineThread& thread = w.window->machine_thread();
    auto stands_still = [&] {
        const uint64_t frames = thread.frames_run();
        test::spin(150);
        return thread.frames_run() == frames;
    };
    QMenu* first = w.window->menuBar()->actions().first()->menu();
    ASSERT_NE(first, nullptr);
    emit first->aboutToShow();
    EXPECT_TRUE(stands_still()) << "in a menu";
    emit first->aboutToHide();
    EXPECT_FALSE(stands_still()) << "out of it";

    bool still_in_sheet = false;
    auto seen = test::when_modal<SettingsDialog>([&](SettingsDialog* d) {
        still_in_sheet = stands_still();
        d->reject();
    });
    w.window->open_settings();
    ASSERT_TRUE(*seen);
    EXPECT_TRUE(still_in_sheet);
    EXPECT_FALSE(stands_still()) << "after the sheet";
}

TEST(DesktopMachineThread, AQuestionFromInsideAFrameIsAskedWhileTheMachineWaits) {
    test::TempDir dir;
    // The guest asks to boot from SRAM in its first frame, then marks memory.
    test::write_file(dir / "iplrom.dat",
                     test::make_ipl_image(0x2000, 0xFF0010,
                                          {0x13FC, 0x0031, 0x00E8, 0xE00D,          // SRAM writable
                                           0x13FC, 0x00B0, 0x00ED, 0x0018,          // boot from SRAM
                                           0x23FC, 0x4D41, 0x524B, 0x0000, 0x1000,  // move.l #"MARK",$1000
                                           0x60FE}));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    MainWindow window(QString::fromStdString(dir.path().string()));
    std::string asked;
    bool machine_waited = false, window_went_on = false, could_wait = true;
    auto seen = test::when_modal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text().toStdString();
        const uint64_t frames = window.machine_thread().frames_run();
        // The window's event loop goes on while the question is up.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(5);
        test::spin(150);
        window_went_on = ticks > 5;
        machine_waited = window.machine_thread().frames_run() == frames;
        could_wait = window.machine_thread().can_wait();
        box->button(QMessageBox::No)->click();
    });
    ASSERT_TRUE(window.start_machine());
    QElapsedTimer t;
    t.start();
    while (!*seen && t.elapsed() < 5000) test::spin(10);
    ASSERT_TRUE(*seen);
    EXPECT_EQ(asked, kMsgSramBoot.english);
    EXPECT_TRUE(window_went_on);
    EXPECT_TRUE(machine_waited) << "the frame waits for the answer";
    EXPECT_FALSE(could_wait) << "the window may not wait for a machine that waits for it";
    test::spin(100);
    {
        MainWindow::MachineHold hold(window);
        ASSERT_TRUE(hold);
        uint32_t marker = 0;
        for (uint32_t i = 0; i < 4; ++i) marker = marker << 8 | window.control().read_memory(kMarker + i);
        EXPECT_EQ(marker, kMarkerValue) << "the guest went on past its question";
        EXPECT_EQ(window.control().read_memory(kSramBootDevice), 0) << "refused: standard boot";
    }
    window.close();
}

}  // namespace
}  // namespace mivoda
