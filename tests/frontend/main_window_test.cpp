// The desktop program on Qt's offscreen platform: its window, its error box, its
// save at close, and the single-instance hand-over.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <SDL.h>

#include "frontend/common/command_line.h"
#include "frontend/qt/main_window.h"
#include "machine/machine.h"
#include "support/host_files.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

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
