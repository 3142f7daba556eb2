// Helpers for the desktop tests: a started main window over a program directory
// with a tiny IPL ROM, and answering the modal dialogs the window opens.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/qt/main_window.h"
#include "support/test_support.h"

namespace mivoda::test {

// Writes an IPL ROM that loops on one instruction and an empty CG ROM into `dir`,
// and optionally a settings file.
void write_program_dir(const TempDir& dir, const std::string& ini = {});

// A started window over its own program directory, its machine paused: frames run
// only when the test asks, so what it sees between them stays as it is.
struct StartedWindow {
    explicit StartedWindow(const std::string& ini = {});
    ~StartedWindow();
    MainWindow& operator*() { return *window; }
    MainWindow* operator->() { return window.get(); }
    // Runs `frames` frames on the machine's thread, and the window takes what they
    // handed over.
    void run_frames(int frames);

    TempDir dir;
    std::unique_ptr<MainWindow> window;
};

// A started window whose machine runs on its own thread, paced, over its own
// program directory: the looping IPL, or the IPL image given.
struct RunningWindow {
    explicit RunningWindow(const std::vector<uint8_t>& ipl = {});
    ~RunningWindow();
    // The event loop until `done` or five seconds; whether `done` came.
    bool wait_for(const std::function<bool()>& done);

    TempDir dir;
    std::unique_ptr<MainWindow> window;
    bool started = false;
};

// Lets the event loop run for `ms` milliseconds.
void spin(int ms);

// A started, focused window running the keyboard test program, which logs every
// byte its keyboard interrupt receives at kKeyboardLog: 'KEYS', the count, the bytes.
// The machine runs on its own thread all along, so the test looks inside it only
// while it holds it.
class KeyboardProgramTest : public ::testing::Test {
protected:
    static constexpr uint32_t kKeyboardLog = 0x1000;

    void SetUp() override;
    void TearDown() override;
    // `f` on the machine while it stands still between two frames.
    template <class F>
    auto held(F&& f) {
        MainWindow::MachineHold hold(*window);
        EXPECT_TRUE(hold);
        return f(window->machine());
    }
    // A big-endian long of the guest's memory.
    uint32_t be32(uint32_t address);

    TempDir dir;
    std::unique_ptr<MainWindow> window;
};

// Waits (through the event loop started by the code under test) for the next
// modal widget of type T and hands it to `answer`, which should close it. A dialog
// still open afterwards (a file dialog that had not read its folder yet) is
// answered again until it has gone. Returns a flag that turns true once it was seen.
template <class T>
std::shared_ptr<bool> when_modal(std::function<void(T*)> answer) {
    auto seen = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    auto answered = std::make_shared<QPointer<T>>();
    QObject::connect(timer, &QTimer::timeout, [timer, seen, ticks, answered, answer] {
        ++*ticks;
        auto finish = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        if (*seen) {
            // Answered: done once that dialog has gone; while it stays up (and is the
            // one in front), answer it again now and then.
            if (answered->isNull() || !(*answered)->isVisible()) return finish();
            if (*ticks % 20 == 0 && QApplication::activeModalWidget() == answered->data()) answer(answered->data());
            return;
        }
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w) {
            if (*ticks > 1000) finish();  // the dialog never came
            return;
        }
        *seen = true;
        *answered = w;
        *ticks = 0;
        answer(w);
    });
    timer->start(10);
    return seen;
}

// Types `path` into a file dialog's name field and accepts it, as a user would.
void choose_in_file_dialog(QFileDialog* dialog, const std::string& path);

}  // namespace mivoda::test
