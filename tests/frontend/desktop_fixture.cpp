/*
 * Sets up a throwaway program directory, starts the main window over it and closes the window
 * again at the end. The ROM files go into the directory before the window is built. One variant
 * pauses the machine once it has started, while the others leave it running, so their tests must
 * keep the event loop turning while they wait.
 */
#include "desktop_fixture.h"

#include <QLineEdit>
#include <QTest>

#include "machine/machine.h"
#include "frontend/qt/display_widget.h"

namespace mivoda::test {

void write_program_dir(const TempDir& dir, const std::string& ini) {
    // 0x60FE is a branch by -2 from the word after it, so it lands on itself and the machine idles
    // there.
    write_file(dir / "iplrom.dat", make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
    write_file(dir / "cgrom.dat", std::vector<uint8_t>(0xC0000, 0));
    if (!ini.empty()) write_text(dir / "tobrane.ini", ini);
}

StartedWindow::StartedWindow(const std::string& ini) {
    write_program_dir(dir, ini);
    window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    if (!window->start_machine())
        window.reset();
    else
        window->machine_thread().pause();
}

StartedWindow::~StartedWindow() {
    if (window) window->close();
}

void StartedWindow::run_frames(int frames) { window->run_frames(frames); }

RunningWindow::RunningWindow(const std::vector<uint8_t>& ipl) {
    write_program_dir(dir);
    if (!ipl.empty()) write_file(dir / "iplrom.dat", ipl);
    window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    started = window->start_machine();
}

RunningWindow::~RunningWindow() {
    if (window) window->close();
}

bool RunningWindow::wait_for(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, because the last pass of events before the time ran out may have fulfilled
    // it. `done` is called many times, so it must bear repetition.
    return done();
}

void choose_in_file_dialog(QFileDialog* dialog, const std::string& path) {
    const QString name = QString::fromStdString(path);
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(name);
    else
        dialog->selectFile(name);
    // QFileDialog declares accept() protected; through QDialog it is public, and the virtual call
    // still reaches the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void KeyboardProgramTest::SetUp() {
    write_file(dir / "iplrom.dat", read_file(test_program("ipl_keyboard")));
    write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(window->start_machine());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->display()->setFocus();
    spin(100);
    ASSERT_EQ(be32(kKeyboardLog), 0x4B455953u) << "the keyboard program did not start";
}

void KeyboardProgramTest::TearDown() {
    if (window) window->close();
}

uint32_t KeyboardProgramTest::be32(uint32_t address) {
    // One hold covers all four reads, so the running machine cannot change the long halfway
    // through.
    return held([address](Machine& m) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | m.bus.access_read(address + i);
        return v;
    });
}

}  // namespace mivoda::test
