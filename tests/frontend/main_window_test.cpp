// The desktop program on Qt's offscreen platform: its window, its error box, its
// save at close, and the single-instance hand-over.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <SDL.h>

#include "frontend/common/command_line.h"
#include "devices/floppy_image.h"
#include "frontend/qt/floppy_status.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/debug/debug_ui.h"
#include "frontend/qt/display_widget.h"
#include "desktop_fixture.h"
#include "machine/machine.h"
#include "support/host_files.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::RunningWindow;
using test::StartedWindow;
using test::TempDir;

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

// Waits for the next modal message box, notes what it shows and closes it.
void close_next_box(SeenBox& seen) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = SeenBox{box->windowTitle(), box->text(), box->icon(), true};
        box->accept();
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

TEST(MainWindow, MissingRomShowsTheErrorBox) {
    TempDir dir;
    MainWindow window(QString::fromStdString(dir.path().string()));
    SeenBox seen;
    close_next_box(seen);
    EXPECT_FALSE(window.start_machine());
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.title.toStdString(), "Mivoda Error");
    EXPECT_TRUE(seen.text.startsWith(QString::fromStdString("No IPL ROM image was found in " + dir.path().string())))
        << seen.text.toStdString();
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    window.close();
    EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
}

TEST(MainWindow, StartsShowsItsWindowAndSavesAtClose) {
    TempDir dir;
    test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(0xC0000, 0));
    MainWindow window(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(window.start_machine());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Mivoda");
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_EQ(window.centralWidget()->size(), QSize(768, 512));
    // Let a few frames run through the event loop.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
    window.close();
    EXPECT_NE(test::read_text(dir / "tobrane.ini").find("[Tobrane]"), std::string::npos);
}

// A program directory the settings and SRAM cannot be written into: the window
// says so when it starts, runs all the same, and says again at the end what it
// could not save.
TEST(MainWindow, AReadOnlyProgramDirectoryIsReportedAtStart) {
    TempDir dir;
    test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(0xC0000, 0));
    test::ReadOnlyDir read_only(dir.path());
    if (!read_only.active()) GTEST_SKIP() << "no way to make a read-only folder here";
    MainWindow window(QString::fromStdString(dir.path().string()));
    SeenBox at_start;
    close_next_box(at_start);
    ASSERT_TRUE(window.start_machine());
    ASSERT_TRUE(at_start.seen);
    EXPECT_EQ(at_start.title.toStdString(), "Mivoda Error");
    EXPECT_EQ(at_start.icon, QMessageBox::Critical);
    EXPECT_TRUE(at_start.text.startsWith(QString::fromUtf8(kMsgDirNotWritable.english))) << at_start.text.toStdString();
    EXPECT_TRUE(at_start.text.contains(QString::fromStdString(dir.path().string()))) << at_start.text.toStdString();
    EXPECT_TRUE(window.isVisible());
    SeenBox at_end;
    close_next_box(at_end);
    window.close();
    EXPECT_TRUE(at_end.seen);
    EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
}

TEST(MainWindow, SecondCopyHandsOverAndExits) {
    TempDir dir;
    test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(0xC0000, 0));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    QStringList args{"--dir", QString::fromStdString(dir.path().string())};

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(MIVODA_DESKTOP_EXE, args);
    ASSERT_TRUE(first.waitForStarted(5000));
    // Wait until the first copy listens.
    bool listening = false;
    for (int i = 0; i < 100 && !listening; ++i) {
        QLocalSocket probe;
        probe.connectToServer(QString::fromStdString(instance_name(::getuid(), dir.path().string())));
        listening = probe.waitForConnected(100);
        if (!listening) QThread::msleep(50);
    }
    ASSERT_TRUE(listening);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(MIVODA_DESKTOP_EXE, args);
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);  // the first copy goes on
    first.terminate();
    first.waitForFinished(5000);
}

// The title: the disk in the drives, the emulation speed against real time and the
// frames run per second, each once, the program's name left to the window system.
TEST(MainWindow, TitleShowsTheDiskTheSpeedAndTheFrameRate) {
    RunningWindow w;
    ASSERT_TRUE(w.started);
    const std::string image = (w.dir / "game.xdf").string();
    ASSERT_TRUE(create_blank_image(image.c_str()));
    ASSERT_TRUE(w.window->insert_image(0, image));
    // The sound's troubles follow only when there were any.
    const QRegularExpression form(QString::fromUtf8(
        "^game\\.xdf \u2014 (\\d+)% speed, (\\d+\\.\\d) fps( \u2014 sound: \\d+ underruns, \\d+ overruns)?$"));
    QRegularExpressionMatch match;
    ASSERT_TRUE(w.wait_for([&] {
        match = form.match(w.window->windowTitle());
        return match.hasMatch();
    })) << w.window->windowTitle().toStdString();
    const QString title = w.window->windowTitle();
    EXPECT_FALSE(title.contains("Mivoda")) << "the window system adds the name";
    EXPECT_FALSE(title.contains("  "));
    // The frames run, not only those that changed the picture (the looping IPL
    // changes nothing): at the speed shown, as many as the frame's emulated
    // length makes in a second.
    const double speed = match.captured(1).toDouble() / 100.0;
    const double fps = match.captured(2).toDouble();
    double frame = 0;
    {
        MainWindow::MachineHold hold(*w.window);
        ASSERT_TRUE(hold);
        frame = double(w.window->control().frame_time());
    }
    ASSERT_GT(frame, 0);
    EXPECT_GT(fps, 0);
    EXPECT_NEAR(fps, speed * 1e7 / frame, 0.1 * speed * 1e7 / frame + 0.5);
}

// Stopped in the debugger, no frames run: the title says so instead of a speed, and
// the speed comes back when the machine runs again.
TEST(MainWindow, TitleSaysWhenTheDebuggerHoldsTheMachine) {
    RunningWindow w;
    ASSERT_TRUE(w.started);
    const auto title = [&] { return w.window->windowTitle(); };
    ASSERT_TRUE(w.wait_for([&] { return title().contains("% speed"); })) << title().toStdString();
    DebugSession& session = w.window->debug_ui().session();
    session.pause();
    ASSERT_TRUE(session.stopped());
    EXPECT_TRUE(title().contains("Stopped in the debugger")) << title().toStdString();
    EXPECT_FALSE(title().contains("speed,")) << title().toStdString();
    test::spin(600);  // speed reports while stopped change nothing
    EXPECT_TRUE(title().contains("Stopped in the debugger")) << title().toStdString();
    session.resume();
    EXPECT_TRUE(w.wait_for([&] { return title().contains("% speed"); })) << title().toStdString();
}

// Pause: the machine's frames stop, the sound with them, the title says so; undone,
// the frames go on.
TEST(MainWindow, PauseHoldsTheMachineUntilUndone) {
    RunningWindow w;
    ASSERT_TRUE(w.started);
    MachineThread& thread = w.window->machine_thread();
    const uint64_t at_start = thread.frames_run();
    ASSERT_TRUE(w.wait_for([&] { return thread.frames_run() > at_start + 5; }));
    QAction* pause = w.window->menu().action(MenuCommand::Pause);
    pause->trigger();
    EXPECT_TRUE(w.window->paused());
    EXPECT_TRUE(pause->isChecked());
    EXPECT_TRUE(w.window->windowTitle().contains("Paused")) << w.window->windowTitle().toStdString();
    const uint64_t paused_at = thread.frames_run();
    test::spin(300);
    EXPECT_EQ(thread.frames_run(), paused_at);
    pause->trigger();
    EXPECT_FALSE(w.window->paused());
    EXPECT_FALSE(pause->isChecked());
    EXPECT_TRUE(w.wait_for([&] { return thread.frames_run() > paused_at + 5; }));
    EXPECT_FALSE(w.window->windowTitle().contains("Paused"));
}

// A host shortcut's key, with Ctrl and Shift held, pressed or released on the screen.
void shortcut_key(MainWindow& w, QEvent::Type type, int qt_key, quint32 scan_code) {
    QKeyEvent e(type, qt_key, Qt::ControlModifier | Qt::ShiftModifier, scan_code, 0, 0, QString());
    QApplication::sendEvent(w.display(), &e);
}
// XKB keycodes of F9-F11.
constexpr quint32 kXkbF9 = 75, kXkbF10 = 76, kXkbF11 = 95;

// Turbo: No-Wait while its key is held, and back to what it was after, whichever
// that was.
TEST(MainWindow, TurboIsNoWaitWhileItsKeyIsHeld) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        w->machine().scheduler.no_wait = before;
        shortcut_key(*w, QEvent::KeyPress, Qt::Key_F11, kXkbF11);
        EXPECT_TRUE(w->machine().scheduler.no_wait);
        shortcut_key(*w, QEvent::KeyRelease, Qt::Key_F11, kXkbF11);
        EXPECT_EQ(w->machine().scheduler.no_wait, before);
    }
    // The focus going away while it is held ends it too.
    shortcut_key(*w, QEvent::KeyPress, Qt::Key_F11, kXkbF11);
    EXPECT_TRUE(w->machine().scheduler.no_wait);
    w->display_focus_lost();
    EXPECT_TRUE(w->machine().scheduler.no_wait) << "No-Wait was on before";
    w->machine().scheduler.no_wait = false;
    shortcut_key(*w, QEvent::KeyPress, Qt::Key_F11, kXkbF11);
    w->display_focus_lost();
    EXPECT_FALSE(w->machine().scheduler.no_wait);
}

// The pause and screenshot keys do what their menu entries do.
TEST(MainWindow, PauseAndScreenshotKeys) {
    StartedWindow w;
    ASSERT_TRUE(w.window);
    shortcut_key(*w, QEvent::KeyPress, Qt::Key_F9, kXkbF9);
    shortcut_key(*w, QEvent::KeyRelease, Qt::Key_F9, kXkbF9);
    EXPECT_TRUE(w->paused());
    EXPECT_TRUE(w->menu().action(MenuCommand::Pause)->isChecked());
    shortcut_key(*w, QEvent::KeyPress, Qt::Key_F9, kXkbF9);
    shortcut_key(*w, QEvent::KeyRelease, Qt::Key_F9, kXkbF9);
    EXPECT_FALSE(w->paused());
    w->machine().settings.ScreenshotDir = w.dir.path().string();
    shortcut_key(*w, QEvent::KeyPress, Qt::Key_F10, kXkbF10);
    shortcut_key(*w, QEvent::KeyRelease, Qt::Key_F10, kXkbF10);
    ASSERT_FALSE(w->last_screenshot().empty());
    EXPECT_TRUE(std::filesystem::exists(w->last_screenshot()));
    EXPECT_EQ(w->floppy_status_bar()->currentMessage().toStdString(), "Screenshot saved: " + w->last_screenshot());
}

// Passing messages go to the status bar; without one, over the picture.
TEST(MainWindow, MessagesGoToTheStatusBarOrOverThePicture) {
    for (bool bar : {true, false}) {
        SCOPED_TRACE(bar);
        StartedWindow w(std::string("[Tobrane]\nFDDStatWin=") + (bar ? "1" : "0") + "\n");
        ASSERT_TRUE(w.window);
        w->show_message("hello");
        if (bar) {
            ASSERT_NE(w->floppy_status_bar(), nullptr);
            EXPECT_EQ(w->floppy_status_bar()->currentMessage().toStdString(), "hello");
            EXPECT_TRUE(w->display()->message().isEmpty());
            // The screenshot command says where the picture went.
            w->machine().settings.ScreenshotDir = w.dir.path().string();
            w->menu().run(MenuCommand::SaveScreenshot);
            ASSERT_FALSE(w->last_screenshot().empty());
            EXPECT_EQ(w->floppy_status_bar()->currentMessage().toStdString(),
                      "Screenshot saved: " + w->last_screenshot());
        } else {
            EXPECT_EQ(w->floppy_status_bar(), nullptr);
            EXPECT_EQ(w->display()->message().toStdString(), "hello");
        }
    }
}

}  // namespace
}  // namespace mivoda

// The offscreen platform says so each time a fixed-size window is laid out.
void quiet_platform_notes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("does not support propagateSizeHints")) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

int main(int argc, char** argv) {
    qInstallMessageHandler(quiet_platform_notes);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");  // a sound card that plays into nothing
    // As in the program: SDL leaves SIGINT and SIGTERM alone, so a test run that
    // hangs can still be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
